#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace ui {

// The reverse-DNS id that names the desktop entry and the icon.
inline constexpr auto kApplicationId = "io.github.cloudcover.Cloudcover";

// The face the window is drawn for, in its point size; Liberation Sans stands in where it is absent.
inline constexpr auto kFontFamily = "Segoe UI";
inline constexpr int kFontPointSize = 9;

// The default error display: the message of the exception, with "." appended when its last
// character's code lies above that of the period, in a modal box with the error icon. An exception
// that is no std::exception carries no message.
void showException(std::exception_ptr error) noexcept;

// Runs an event handler of ours. Qt's widget code is built without exception support, so an exception
// must not unwind through it: it is shown here, at the handler's edge, and the event loop goes on.
template <typename Handler> void dispatch(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showException(std::current_exception());
    }
}

// The desktop program's application object: its name, version and icon, and one font for the window, its
// dialogs and its message boxes.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    // The last net for an exception that escapes an event handler not run through dispatch().
    bool notify(QObject* receiver, QEvent* event) override;

    // Creates the main window, shows it and runs the event loop until it is closed. A failure on the
    // way is shown with the error display and gives exit code 1: a start that failed must not look
    // like success to the desktop or to a script.
    int run(const std::function<std::unique_ptr<QWidget>()>& createMainWindow);
};

} // namespace ui
