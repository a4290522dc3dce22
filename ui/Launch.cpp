#include "ui/Launch.h"

#include "ui/Application.h"
#include "ui/MainWindow.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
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

bool asksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
        if (std::strcmp(argv[i], "--") == 0) return false;
    }
    return false;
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

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* known : names)
        if (name == known) return true;
    return false;
}

// What is wrong with a command line, said before a display is needed; empty when nothing is.
std::string commandLineError(int argc, char** argv) {
    int files = 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            ++files;
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string::npos;
        name = name.substr(0, equals);
        if (isOneOf(name, {"h", "help", "?", "help-all", "v", "version"}) ||
            std::find(std::begin(kQtFlags), std::end(kQtFlags), name) != std::end(kQtFlags))
            continue;
        if (std::find(std::begin(kQtValueOptions), std::end(kQtValueOptions), name) !=
            std::end(kQtValueOptions)) {
            if (!valueAttached) ++i;
            continue;
        }
        return "Unknown option '" + name + "'.";
    }
    if (files > 1) return "one FILE at most; see cloudcover --help";
    return {};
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
    QCommandLineParser parser;
    describe(parser);
    parser.parse(arguments);
    auto window = std::make_unique<MainWindow>();
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty() && !files.constFirst().isEmpty())
        window->chooseInputPath(QFileInfo(files.constFirst()).absoluteFilePath());
    return window;
}

int launch(int& argc, char** argv) {
    if (asksForHelpOrVersion(argc, argv)) {
        // No display is needed to answer these.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(CLOUDCOVER_VERSION));
        QCommandLineParser parser;
        describe(parser);
        parser.process(core);
    }
    // A wrong command line is said as such, also where no window could open.
    if (const std::string error = commandLineError(argc, argv); !error.empty()) {
        std::fprintf(stderr, "cloudcover: %s\n", error.c_str());
        return 1;
    }
    const std::unique_ptr<Application> application = openDisplay(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    parser.process(*application);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "cloudcover: one FILE at most; see cloudcover --help\n");
        return 1;
    }
    const QStringList arguments = QCoreApplication::arguments();
    return application->run([&arguments] { return createMainWindow(arguments); });
}

} // namespace ui
