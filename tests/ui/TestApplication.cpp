/*
 * Checks how the application object derives its title from an executable path and turns exceptions
 * into critical message boxes. Errors are raised in two places, inside an event handler reached
 * through sendEvent and inside the window factory given to run(). Each failing case sets the box's
 * answer first, triggers the error, then takes the answered box and compares its text and icon.
 * The answer and the box are state shared through ui::MessageBox, so the order of these calls
 * matters.
 */
#include "UiTestMain.h"

#include "platform/Exceptions.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Throws from its event handler what the current row asks for.
class ThrowingObject : public QObject {
  public:
    explicit ThrowingObject(QString message, bool platformError)
        : m_message(std::move(message)), m_platformError(platformError) {}

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (m_platformError) throw platform::Exception(m_message.toStdString());
        // An int has no what(), so no text can be read from it; the rows using this expect an
        // empty box text.
        throw 42;
    }

  private:
    QString m_message;
    bool m_platformError;
};

// Computed from the running binary, so the comparison holds whatever the test executable is
// called.
QString ownTitle() {
    return ui::applicationTitle(QCoreApplication::applicationFilePath());
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this after every test function and data row, even a failed one, so a box left
    // behind cannot be mistaken for the next row's.
    void cleanup() { ui::MessageBox::takeAnswered(); }

    // The rows fix the rule: drop the folder, cut at the first period of the file name, keep the
    // first character as it is and lower the rest. DataTool.Main.exe gives DataTool, then
    // Datatool; cloudcover keeps its small c.
    void titleComesFromTheExecutableName_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("two periods") << "DataTool.Main.exe"
                                     << "Datatool";
        QTest::newRow("with its folder") << "/usr/bin/cloudcover"
                                         << "cloudcover";
        QTest::newRow("all capitals") << "/opt/CLOUDCOVER"
                                      << "Cloudcover";
        QTest::newRow("period in a folder name only") << "/opt/tools.d/SolarTool"
                                                      << "Solartool";
        QTest::newRow("blank in the name") << "/opt/My Tool.bin"
                                           << "My tool";
        QTest::newRow("beyond ASCII") << "/opt/ÉTÉ.exe"
                                      << "Été";
        QTest::newRow("name starting with a period") << "/home/u/.hidden"
                                                     << "";
    }
    void titleComesFromTheExecutableName() {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(ui::applicationTitle(executable), title);
    }

    // A period is appended when the last character's code is above that of the period, 0x2E. A
    // slash (0x2F) or question mark (0x3F) gets one; a hyphen (0x2D) or closing parenthesis (0x29)
    // does not.
    void errorInAnEventHandlerIsShown_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("platformError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("closing parenthesis")
            << "List index out of bounds (7)" << true << "List index out of bounds (7)";
        QTest::newRow("letter") << "'x' is not a valid integer value" << true
                                << "'x' is not a valid integer value.";
        QTest::newRow("digit") << "Invalid month 13 in line 5" << true << "Invalid month 13 in line 5.";
        QTest::newRow("question mark, above the period") << "Why?" << true << "Why?.";
        QTest::newRow("exclamation mark") << "Stop!" << true << "Stop!";
        QTest::newRow("comma") << "Stop," << true << "Stop,";
        QTest::newRow("period") << "Stopped." << true << "Stopped.";
        QTest::newRow("hyphen, below the period") << "Stop -" << true << "Stop -";
        QTest::newRow("slash, just above the period") << "C:/data/" << true << "C:/data/.";
        QTest::newRow("letter beyond ASCII") << "Fehler in Größe" << true << "Fehler in Größe.";
        QTest::newRow("empty message") << "" << true << "";
        QTest::newRow("not a standard exception") << "" << false << "";
    }
    void errorInAnEventHandlerIsShown() {
        QFETCH(QString, message);
        QFETCH(bool, platformError);
        QFETCH(QString, shown);
        ThrowingObject object(message, platformError);
        QEvent event(QEvent::User);

        // Must precede sendEvent, which delivers synchronously: the box is raised and answered
        // before that call returns.
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        QCoreApplication::sendEvent(&object, &event);

        const auto box = ui::MessageBox::takeAnswered();
        QVERIFY(box);
        QCOMPARE(box->text, shown);
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(box->title, ownTitle());
    }

    void startUpShowsTheWindowAndEndsWithZero() {
        // Valid only because the main function from CLOUDCOVER_UI_TEST_MAIN creates a
        // ui::Application.
        auto* application = static_cast<ui::Application*>(QCoreApplication::instance());
        bool wasVisible = false;
        const int exitCode = application->run([&wasVisible] {
            auto window = std::make_unique<QWidget>();
            // The timer fires only once an event loop runs, so wasVisible also proves that run()
            // entered one. The raw pointer is captured because the unique_ptr is moved out on
            // return.
            QTimer::singleShot(0, window.get(), [&wasVisible, w = window.get()] {
                // Read before close(), which hides the window.
                wasVisible = w->isVisible();
                w->close();
            });
            return window;
        });
        QVERIFY(wasVisible);
        QCOMPARE(exitCode, 0);
        QVERIFY(!ui::MessageBox::takeAnswered());
    }

    void startUpFailureIsShownAndEndsWithOne_data() {
        QTest::addColumn<bool>("platformError");
        QTest::addColumn<QString>("shown");
        // The thrown text ends in "y", so the shown text gains a period.
        QTest::newRow("platform error") << true << "Cannot open file \"/x\". No such file or directory.";
        QTest::newRow("not a standard exception") << false << "";
    }
    void startUpFailureIsShownAndEndsWithOne() {
        QFETCH(bool, platformError);
        QFETCH(QString, shown);
        auto* application = static_cast<ui::Application*>(QCoreApplication::instance());

        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        // The return type is spelled out because a body that only throws would deduce void.
        const int exitCode = application->run([platformError]() -> std::unique_ptr<QWidget> {
            if (platformError)
                throw platform::EFOpenError("Cannot open file \"/x\". No such file or directory");
            throw 42;
        });

        QCOMPARE(exitCode, 1);
        const auto box = ui::MessageBox::takeAnswered();
        QVERIFY(box);
        QCOMPARE(box->text, shown);
        QCOMPARE(box->icon, QMessageBox::Critical);
    }
};

CLOUDCOVER_UI_TEST_MAIN(TestApplication)

#include "TestApplication.moc"
