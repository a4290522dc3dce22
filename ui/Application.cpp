#include "ui/Application.h"

#include "dialogs/MessageBox.h"
#include "ui/ApplicationIcon.h"
#include "ui/ToolingHooks.h"

#include <QFileInfo>
#include <QFont>

#include <cstdio>

namespace ui {

namespace {

QString errorDisplayText(QString message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') message += u'.';
    return message;
}

QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromStdString(exception.what());
    } catch (...) {
        return {};
    }
}

} // namespace

void showException(std::exception_ptr error) noexcept {
    const QString text = errorDisplayText(messageOf(error));
    try {
        dialogs::MessageBox::show(QApplication::activeWindow(), QMessageBox::Critical, text);
    } catch (...) {
        // The box itself failed (out of memory, most likely); the terminal is all that is left.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QStringLiteral(CLOUDCOVER_VERSION));
    setDesktopFileName(QString::fromLatin1(kApplicationId));
    setWindowIcon(applicationIcon());
    // Liberation Sans comes within two pixels of the designed face's widths, where the usual Linux default
    // runs some 15% wider and cuts off the title line.
    QFont::insertSubstitution(QString::fromLatin1(kFontFamily), QStringLiteral("Liberation Sans"));
    setFont(QFont(QString::fromLatin1(kFontFamily), kFontPointSize));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

int Application::run(const std::function<std::unique_ptr<QWidget>()>& createMainWindow) {
    try {
        const std::unique_ptr<QWidget> mainWindow = createMainWindow();
        // A plain show(): any start state or geometry that the launcher asked for (Qt's -qwindowgeometry,
        // the window manager's rules) is applied by the platform.
        installToolingHooks(*mainWindow);
        mainWindow->show();
        exec();
        return 0;
    } catch (...) {
        showException(std::current_exception());
        return 1;
    }
}

} // namespace ui
