#pragma once

#include <QStringList>

#include <memory>

namespace ui {

class MainWindow;

// The one line printed, with exit code 1, where no display can be opened.
inline constexpr auto kNoDisplayMessage =
    "cloudcover: cannot open a display; for a conversion without a window use cloudcover-convert";

// The main window for a command line (the program's name first): a FILE argument is taken as if chosen
// in the open-file dialog, made absolute against the working directory.
std::unique_ptr<MainWindow> createMainWindow(const QStringList& arguments);
// The main window with file (as the command line gave it; none when empty) chosen.
std::unique_ptr<MainWindow> createMainWindowFor(const QString& file);

// The whole desktop program: `--help` and `--version` print and end with 0 without opening a window,
// where no display can be opened one line says so and the exit code is 1, else the window opens with the
// FILE argument chosen. Qt's own options (-platform, -qwindowgeometry, ...) are taken as Qt takes them.
int launch(int& argc, char** argv);

} // namespace ui
