#include "UiTestMain.h"

#include "ui/Launch.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// The desktop program as a user starts it: these run the built executable.
class LaunchTest : public QObject {
    Q_OBJECT

private slots:
    void commandLineWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString noDisplay = QString::fromLatin1(ui::kNoDisplayMessage) + u'\n';
        const QString tryHelp = u"Try 'cloudcover --help' for more information.\n"_s;
        // In "out", a text the output must contain; in "err", the whole error output.
        QTest::newRow("--help") << QStringList{u"--help"_s} << true << 0 << u"Usage: "_s << u""_s;
        QTest::newRow("-h names the file argument")
            << QStringList{u"-h"_s} << true << 0 << u"[FILE]"_s << u""_s;
        QTest::newRow("--version") << QStringList{u"--version"_s} << true << 0 << u"cloudcover 1.0.0"_s
                                   << u""_s;
        QTest::newRow("--help needs no display")
            << QStringList{u"--help"_s} << false << 0 << u"Usage: "_s << u""_s;
        QTest::newRow("no display") << QStringList{} << false << 1 << u""_s << noDisplay;
        QTest::newRow("no display, with a file")
            << QStringList{u"x.csv"_s} << false << 1 << u""_s << noDisplay;
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << true << 1 << u""_s
                                        << u"cloudcover: Unknown option 'frobnicate'.\n"_s + tryHelp;
        QTest::newRow("two files") << QStringList{u"a.csv"_s, u"b.csv"_s} << true << 1 << u""_s
                                   << u"cloudcover: one FILE at most\n"_s + tryHelp;
        // A wrong command line is said as such before any display is looked for.
        QTest::newRow("unknown option, no display") << QStringList{u"--bogus"_s} << false << 1 << u""_s
                                                    << u"cloudcover: Unknown option 'bogus'.\n"_s + tryHelp;
        QTest::newRow("two files, no display") << QStringList{u"a.csv"_s, u"b.csv"_s} << false << 1 << u""_s
                                               << u"cloudcover: one FILE at most\n"_s + tryHelp;
        QTest::newRow("Qt's own options are no unknown ones")
            << QStringList{u"-style"_s, u"fusion"_s, u"--reverse"_s, u"-display"_s, u":4242"_s, u"x.csv"_s}
            << false << 1 << u""_s << noDisplay;
    }
    void commandLineWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
#ifdef Q_OS_WIN
        if (!display) QSKIP("Windows always has its desktop to show a window on");
#endif
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // Where a desktop session has one; without it, Qt warns on the error output.
        const QTemporaryDir runtime;
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        // With a display, the offscreen one; the tests never open a real window.
        if (display) environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CLOUDCOVER_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(30000));

        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(output.contains(out), qPrintable(output));
        // Windows ends the lines of a console's text with CR LF.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).replace(u"\r\n"_s, u"\n"_s), err);
    }
};

CLOUDCOVER_UI_TEST_MAIN(LaunchTest)

#include "LaunchTest.moc"
