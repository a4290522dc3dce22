#include "UiTestMain.h"

#include "dialogs/MessageBox.h"
#include "platform/Exceptions.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Throws from its event handler what the current row asks for.
class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(QString message, bool platformError)
        : m_message(std::move(message)), m_platformError(platformError) {}

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (m_platformError) throw platform::Exception(m_message.toStdString());
        throw 42;
    }

private:
    QString m_message;
    bool m_platformError;
};

QString ownTitle() {
    return dialogs::applicationTitle(QCoreApplication::applicationFilePath());
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { dialogs::MessageBox::takeAnswered(); }

    void titleComesFromTheExecutableName_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("two periods") << u"DataTool.Main.exe"_s << u"Datatool"_s;
        QTest::newRow("with its folder") << u"/usr/bin/cloudcover"_s << u"cloudcover"_s;
        QTest::newRow("all capitals") << u"/opt/CLOUDCOVER"_s << u"Cloudcover"_s;
        QTest::newRow("period in a folder name only") << u"/opt/tools.d/SolarTool"_s << u"Solartool"_s;
        QTest::newRow("blank in the name") << u"/opt/My Tool.bin"_s << u"My tool"_s;
        QTest::newRow("beyond ASCII") << u"/opt/ÉTÉ.exe"_s << u"Été"_s;
        QTest::newRow("name starting with a period") << u"/home/u/.hidden"_s << u""_s;
    }
    void titleComesFromTheExecutableName() {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(dialogs::applicationTitle(executable), title);
    }

    // The taskbar shows it, also when the program runs from the build folder with no theme icon installed.
    void windowsCarryTheApplicationIcon() {
        QWidget window;
        QVERIFY(!window.windowIcon().pixmap(32, 32).isNull());
    }

    void errorInAnEventHandlerIsShown_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("platformError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("closing parenthesis")
            << u"List index out of bounds (7)"_s << true << u"List index out of bounds (7)"_s;
        QTest::newRow("letter") << u"'x' is not a valid integer value"_s << true
                                << u"'x' is not a valid integer value."_s;
        QTest::newRow("digit") << u"Invalid month 13 in line 5"_s << true << u"Invalid month 13 in line 5."_s;
        QTest::newRow("question mark, above the period") << u"Why?"_s << true << u"Why?."_s;
        QTest::newRow("exclamation mark") << u"Stop!"_s << true << u"Stop!"_s;
        QTest::newRow("comma") << u"Stop,"_s << true << u"Stop,"_s;
        QTest::newRow("period") << u"Stopped."_s << true << u"Stopped."_s;
        QTest::newRow("hyphen, below the period") << u"Stop -"_s << true << u"Stop -"_s;
        QTest::newRow("slash, just above the period") << u"C:/data/"_s << true << u"C:/data/."_s;
        QTest::newRow("letter beyond ASCII") << u"Fehler in Größe"_s << true << u"Fehler in Größe."_s;
        QTest::newRow("empty message") << u""_s << true << u""_s;
        QTest::newRow("not a standard exception") << u""_s << false << u""_s;
    }
    void errorInAnEventHandlerIsShown() {
        QFETCH(QString, message);
        QFETCH(bool, platformError);
        QFETCH(QString, shown);
        ThrowingObject object(message, platformError);
        QEvent event(QEvent::User);

        dialogs::MessageBox::setNextAnswer(QMessageBox::Ok);
        QCoreApplication::sendEvent(&object, &event);

        const auto box = dialogs::MessageBox::takeAnswered();
        QVERIFY(box);
        QCOMPARE(box->text, shown);
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(box->title, ownTitle());
    }

    void startUpShowsTheWindowAndEndsWithZero() {
        auto* application = static_cast<ui::Application*>(QCoreApplication::instance());
        bool wasVisible = false;
        const int exitCode = application->run([&wasVisible] {
            auto window = std::make_unique<QWidget>();
            QTimer::singleShot(0, window.get(), [&wasVisible, w = window.get()] {
                wasVisible = w->isVisible();
                w->close();
            });
            return window;
        });
        QVERIFY(wasVisible);
        QCOMPARE(exitCode, 0);
        QVERIFY(!dialogs::MessageBox::takeAnswered());
    }

    void startUpFailureIsShownAndEndsWithOne_data() {
        QTest::addColumn<bool>("platformError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("platform error") << true << u"Cannot open file \"/x\". No such file or directory."_s;
        QTest::newRow("not a standard exception") << false << u""_s;
    }
    void startUpFailureIsShownAndEndsWithOne() {
        QFETCH(bool, platformError);
        QFETCH(QString, shown);
        auto* application = static_cast<ui::Application*>(QCoreApplication::instance());

        dialogs::MessageBox::setNextAnswer(QMessageBox::Ok);
        const int exitCode = application->run([platformError]() -> std::unique_ptr<QWidget> {
            if (platformError)
                throw platform::FileOpenError("Cannot open file \"/x\". No such file or directory");
            throw 42;
        });

        QCOMPARE(exitCode, 1);
        const auto box = dialogs::MessageBox::takeAnswered();
        QVERIFY(box);
        QCOMPARE(box->text, shown);
        QCOMPARE(box->icon, QMessageBox::Critical);
    }
};

CLOUDCOVER_UI_TEST_MAIN(ApplicationTest)

#include "ApplicationTest.moc"
