#include "ui/Launch.h"

#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Converts a daily solar exposure file into a cloud cover file, in a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The solar exposure file to start with, as if chosen."),
                                 QStringLiteral("[FILE]"));
}

// Qt's own options, which the application object takes out of the command line: those that take a value,
// then those that do not (after the lists of QGuiApplication and QApplication).
constexpr const char* kQtValueOptions[] = {"platform",      "platformpluginpath",
                                           "platformtheme", "plugin",
                                           "qmljsdebugger", "qwindowgeometry",
                                           "qwindowicon",   "qwindowtitle",
                                           "session",       "display",
                                           "geometry",      "style",
                                           "stylesheet",    "name",
                                           "title",         "fontengine",
                                           "dialogs"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
constexpr std::string_view kHelpAndVersion[] = {"h", "help", "?", "help-all", "v", "version"};

// What a command line asks for, read in one pass before any display is needed.
struct CommandLine {
    bool helpOrVersion = false; // before any "--"; answered whatever else the line holds
    std::string error;          // the first fault, empty when there is none
    QString file;               // the FILE argument, empty when none is given
};

CommandLine readCommandLine(const QStringList& arguments) {
    CommandLine line;
    int files = 0;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnd || argument.size() < 2 || argument[0] != u'-') {
            if (files++ == 0) line.file = argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnd = true;
            continue;
        }
        const QString option = argument.mid(argument[1] == u'-' ? 2 : 1);
        const qsizetype equals = option.indexOf(u'=');
        const std::string name = option.left(equals).toStdString();
        const auto among = [&name](const auto& names) {
            return std::find(std::begin(names), std::end(names), name) != std::end(names);
        };
        if (among(kHelpAndVersion)) {
            line.helpOrVersion = true;
        } else if (among(kQtValueOptions)) {
            if (equals < 0) ++i;
        } else if (!among(kQtFlags) && line.error.empty()) {
            line.error = "Unknown option '" + name + "'.";
        }
    }
    if (files > 1 && line.error.empty()) line.error = "one FILE at most";
    return line;
}

// While the application object connects to the display, Qt's messages are held back: a connection that
// fails ends in a fatal message, which becomes our one line instead of Qt's abort and its advice.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage> s_heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        std::_Exit(1);
    }
    s_heldMessages.push_back({type, text});
}

std::unique_ptr<Application> openDisplay(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<Application>(argc, argv);
    qInstallMessageHandler(previous);
    for (HeldMessage& held : std::exchange(s_heldMessages, {}))
        qt_message_output(held.type, QMessageLogContext(), held.text);
    return application;
}

} // namespace

std::unique_ptr<MainWindow> createMainWindow(const QStringList& arguments) {
    return createMainWindowFor(readCommandLine(arguments).file);
}

std::unique_ptr<MainWindow> createMainWindowFor(const QString& file) {
    auto window = std::make_unique<MainWindow>();
    if (!file.isEmpty()) window->chooseInputPath(QFileInfo(file).absoluteFilePath());
    return window;
}

int launch(int& argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = readCommandLine(arguments);
    if (line.helpOrVersion) {
        // No display is needed to answer these; Qt's parser prints them and ends the program.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(CLOUDCOVER_VERSION));
        QCommandLineParser parser;
        describe(parser);
        parser.process(core);
    }
    // A wrong command line is said as such, also where no window could open, with the converter's hint.
    if (!line.error.empty()) {
        std::fprintf(stderr, "cloudcover: %s\nTry 'cloudcover --help' for more information.\n",
                     line.error.c_str());
        return 1;
    }
    const std::unique_ptr<Application> application = openDisplay(argc, argv);
    return application->run([&line] { return createMainWindowFor(line.file); });
}

} // namespace ui
