#include "UiTestMain.h"

#include "ui/MessageBox.h"
#include "ui/OpenFileDialog.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPrompt = QStringLiteral("Click Here -input the BOM solar exposure file ");
const QString kNotFound = QStringLiteral("The solar data file was not found,Attention!");

// A header and the 31 days of a January; the third day has no value.
QByteArray validInput() {
    QByteArray text = "Product code,Bureau of Meteorology station number,Year,Month,Day,"
                      "Daily global solar exposure (MJ/m*m)\r\n";
    for (int day = 1; day <= 31; ++day) {
        text += "IDCJAC0016,066037,1990,01," + QByteArray::number(day) + ",";
        if (day != 3) text += QByteArray::number(20 + day % 9) + ".5";
        text += "\r\n";
    }
    return text;
}

int lineCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return int(file.readAll().count('\n'));
}

} // namespace

class Form2Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm2> m_form;
    std::unique_ptr<QTemporaryDir> m_folder;

    template <typename Control> Control* control(const char* name) const {
        auto* found = m_form->findChild<Control*>(QString::fromLatin1(name));
        if (!found) qFatal("the window has no %s", name);
        return found;
    }
    QLineEdit* efolder() const { return control<QLineEdit>("Efolder"); }
    QLineEdit* etsfile() const { return control<QLineEdit>("Etsfile"); }
    QLineEdit* edirto() const { return control<QLineEdit>("Edirto"); }
    QPushButton* brun() const { return control<QPushButton>("Brun"); }
    QLabel* lfinish() const { return control<QLabel>("Lfinish"); }

    // A file in this test's folder; folders on the way are created.
    QString writeFile(const QString& relativePath, const QByteArray& content) const {
        const QString path = m_folder->filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write test file");
        return path;
    }

    // Clicks into Efolder with the dialog answering `answer` (an empty answer cancels).
    void clickEfolder(const QString& answer) {
        ui::OpenFileDialog::setNextFileName(answer);
        QTest::mouseClick(efolder(), Qt::LeftButton);
        QVERIFY2(!ui::OpenFileDialog::takeNextFileName(), "the click opened no dialog");
    }

    // Clicks Brun and returns the box it showed, if any.
    std::optional<ui::MessageBox::Record> clickBrun() {
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(brun(), Qt::LeftButton);
        return ui::MessageBox::takeAnswered();
    }

    QStringList filesInFolder() const {
        QStringList files;
        for (const QFileInfo& info : QDir(m_folder->path()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            files << info.fileName();
        return files;
    }

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_form = std::make_unique<TForm2>();
        // Showing the window puts the focus into Efolder, which must open no dialog.
        ui::OpenFileDialog::setNextFileName(QStringLiteral("untouched"));
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(ui::OpenFileDialog::takeNextFileName(), QStringLiteral("untouched"));
    }

    void cleanup() {
        m_form.reset();
        m_folder.reset();
        ui::OpenFileDialog::takeNextFileName();
        ui::MessageBox::takeAnswered();
    }

    void startState() {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Solar Exposure to Cloud Cover"));
        QCOMPARE(efolder()->text(), kPrompt);
        QCOMPARE(etsfile()->text(), QStringLiteral("cloudcover.csv"));
        QCOMPARE(edirto()->text(), QStringLiteral("Edirto"));
        QVERIFY(!brun()->isEnabled());
        QVERIFY(!brun()->isDefault());
        QVERIFY(!lfinish()->isVisible());
        QVERIFY(!edirto()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), efolder());
    }

    // Each pair lies in one row, the first left of the second without touching it; the window's right
    // edge closes a row. Texts that do not fit would push a label into its neighbour.
    void rowsKeepTextsWhole_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("title") << u"Label4"_s << u""_s;
        QTest::newRow("input label") << u"Label2"_s << u"Efolder"_s;
        QTest::newRow("input field") << u"Efolder"_s << u"Label1"_s;
        QTest::newRow("hint") << u"Label1"_s << u""_s;
        QTest::newRow("output label") << u"Label3"_s << u"Etsfile"_s;
        QTest::newRow("output field") << u"Etsfile"_s << u"Brun"_s;
        QTest::newRow("button") << u"Brun"_s << u""_s;
        QTest::newRow("status") << u"Lfinish"_s << u""_s;
    }
    void rowsKeepTextsWhole() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        const QWidget* first = control<QWidget>(left.toLatin1().constData());
        const int limit =
            right.isEmpty() ? m_form->width() : control<QWidget>(right.toLatin1().constData())->x();
        QVERIFY2(first->geometry().right() < limit,
                 qPrintable(QStringLiteral("%1 ends at %2, its neighbour starts at %3")
                                .arg(left)
                                .arg(first->geometry().right())
                                .arg(limit)));
        if (const auto* label = qobject_cast<const QLabel*>(first))
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        if (const auto* button = qobject_cast<const QPushButton*>(first)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) <= contents.width());
        }
        if (const auto* edit = qobject_cast<const QLineEdit*>(first)) {
            // Frame and text margin, two pixels each side.
            QVERIFY(edit->fontMetrics().horizontalAdvance(edit->text()) <= edit->width() - 8);
        }
    }

    void resizingKeepsEveryControlInPlace() {
        QHash<const QWidget*, QRect> before;
        for (const QWidget* child : m_form->findChildren<QWidget*>())
            before[child] = child->geometry();
        m_form->resize(900, 400);
        QTRY_COMPARE(m_form->size(), QSize(900, 400));
        for (const QWidget* child : m_form->findChildren<QWidget*>())
            QCOMPARE(child->geometry(), before.value(child));
    }

    void chooseAndCancel_data() {
        QTest::addColumn<QString>("firstChoice");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("runnable");
        QTest::newRow("cancel before a choice") << u""_s << u""_s << kPrompt << u"Edirto"_s << false;
        QTest::newRow("cancel after a choice")
            << u"/data/solar.csv"_s << u""_s << u"/data/solar.csv"_s << u"/data/"_s << true;
        QTest::newRow("choose") << u""_s << u"/data/solar.csv"_s << u"/data/solar.csv"_s << u"/data/"_s
                                << true;
        QTest::newRow("choose again") << u"/data/solar.csv"_s << u"/other/place/two.csv"_s
                                      << u"/other/place/two.csv"_s << u"/other/place/"_s << true;
        QTest::newRow("file in the root folder")
            << u""_s << u"/solar.csv"_s << u"/solar.csv"_s << u"/"_s << true;
        QTest::newRow("name without a folder keeps the directory")
            << u""_s << u"solar.csv"_s << u"solar.csv"_s << u"Edirto"_s << true;
        QTest::newRow("name beyond any code page")
            << u""_s << u"/données/日射 ☀.csv"_s << u"/données/日射 ☀.csv"_s << u"/données/"_s << true;
    }
    void chooseAndCancel() {
        QFETCH(QString, firstChoice);
        QFETCH(QString, answer);
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(bool, runnable);
        if (!firstChoice.isEmpty()) clickEfolder(firstChoice);
        clickEfolder(answer);
        QCOMPARE(efolder()->text(), path);
        QCOMPARE(edirto()->text(), directory);
        QCOMPARE(brun()->isEnabled(), runnable);
        QVERIFY(!lfinish()->isVisible());
    }

    void dialogOffersTheFileChosenLast() {
        const QString chosen = writeFile(QStringLiteral("solar.csv"), validInput());
        clickEfolder(chosen);

        QStringList offered;
        bool dialogSeen = false;
        auto* poll = new QTimer(m_form.get());
        connect(poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialogSeen = true;
                offered = dialog->selectedFiles();
                dialog->reject();
            }
        });
        poll->start(10);
        QTest::mouseClick(efolder(), Qt::LeftButton);
        poll->stop();

        QVERIFY(dialogSeen);
        QCOMPARE(offered, QStringList{chosen});
        QCOMPARE(efolder()->text(), chosen);
        QCOMPARE(edirto()->text(), m_folder->path() + u'/');
    }

    void completedRunWritesBothFilesBesideTheInput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("outputName");
        QTest::newRow("plain names") << u"solar.csv"_s << u"cloudcover.csv"_s;
        QTest::newRow("blank in the folder") << u"my data/solar.csv"_s << u"cloudcover.csv"_s;
        QTest::newRow("names beyond any code page") << u"Öl 日照/sonne ä.csv"_s << u"wolken ☁.csv"_s;
        QTest::newRow("output name not a csv") << u"solar.csv"_s << u"result.txt"_s;
    }
    void completedRunWritesBothFilesBesideTheInput() {
        QFETCH(QString, input);
        QFETCH(QString, outputName);
        const QString path = writeFile(input, validInput());
        clickEfolder(path);
        etsfile()->setText(outputName);

        QCOMPARE(clickBrun(), std::nullopt);

        QVERIFY(lfinish()->isVisible());
        const QString folder = QFileInfo(path).absolutePath() + u'/';
        QCOMPARE(lineCount(folder + outputName), 32);
        QCOMPARE(lineCount(folder + "All" + outputName), 32);
    }

    // Published station files; read from the shared data folder only, never copied into the repository.
    void realStationFileRunsThroughTheWindow_data() {
        QTest::addColumn<QString>("source");
        const QDir data(QStringLiteral(CLOUDCOVER_SHARED_DATA_DIR "/bom"));
        const QStringList files = data.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) QTest::newRow("no shared data") << QString();
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << data.filePath(file);
    }
    void realStationFileRunsThroughTheWindow() {
        QFETCH(QString, source);
        if (source.isEmpty()) QSKIP("the shared data folder is absent");
        const QString input = m_folder->filePath(QFileInfo(source).fileName());
        QVERIFY(QFile::copy(source, input));
        clickEfolder(input);

        QCOMPARE(clickBrun(), std::nullopt);

        QVERIFY(lfinish()->isVisible());
        QCOMPARE(lineCount(m_folder->filePath(QStringLiteral("Allcloudcover.csv"))), lineCount(input));
    }

    void typedPathKeepsTheOutputFolderOfTheLastChoice() {
        const QString chosen = writeFile(QStringLiteral("first/solar.csv"), validInput());
        const QString typed = writeFile(QStringLiteral("second/other.csv"), validInput());
        clickEfolder(chosen);
        efolder()->selectAll();
        QTest::keyClicks(efolder(), typed);
        QCOMPARE(efolder()->text(), typed);

        QCOMPARE(clickBrun(), std::nullopt);

        QCOMPARE(edirto()->text(), m_folder->filePath(QStringLiteral("first/")));
        QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("first/cloudcover.csv"))));
        QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("first/Allcloudcover.csv"))));
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("second/cloudcover.csv"))));
        QVERIFY(lfinish()->isVisible());
    }

    void missingInputShowsTheMessageAndChangesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("file that does not exist") << u"gone.csv"_s;
        QTest::newRow("a folder") << u""_s;
        QTest::newRow("empty input path") << u"<empty>"_s;
    }
    void missingInputShowsTheMessageAndChangesNothing() {
        QFETCH(QString, typed);
        clickEfolder(writeFile(QStringLiteral("solar.csv"), validInput()));
        efolder()->setText(typed == "<empty>" ? QString() : m_folder->filePath(typed));
        const QStringList filesBefore = filesInFolder();
        const QString pathBefore = efolder()->text();
        const QString directoryBefore = edirto()->text();

        const auto box = clickBrun();

        QVERIFY(box);
        QCOMPARE(box->text, kNotFound);
        QCOMPARE(box->icon, QMessageBox::NoIcon);
        QCOMPARE(box->title, ui::applicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(efolder()->text(), pathBefore);
        QCOMPARE(edirto()->text(), directoryBefore);
        QCOMPARE(etsfile()->text(), QStringLiteral("cloudcover.csv"));
        QVERIFY(brun()->isEnabled());
        QVERIFY(!lfinish()->isVisible());
        QCOMPARE(filesInFolder(), filesBefore);
    }

    // In the shown text, %1 stands for the test's folder.
    void engineErrorIsShownAndTheWindowStaysUsable_data() {
        QTest::addColumn<QString>("inputName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file of two lines")
            << u"broken.csv"_s << QByteArray("header\r\nIDCJAC0016,066037,1990,01,01,25.6\r\n")
            << u"List index out of bounds (2).  TStringList range is 0..1."_s;
        QTest::newRow("month above twelve")
            << u"broken.csv"_s
            << QByteArray(
                   "header\r\nIDCJAC0016,066037,1990,01,01,25.6\r\nIDCJAC0016,066037,1990,13,02,25.6\r\n")
            << u"Invalid month 13 in line 3."_s;
        QTest::newRow("input named like the output")
            << u"cloudcover.csv"_s << validInput()
            << u"Cannot create file \"%1/cloudcover.csv\". It is the input file."_s;
    }
    void engineErrorIsShownAndTheWindowStaysUsable() {
        QFETCH(QString, inputName);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        const QString broken = writeFile(inputName, content);
        clickEfolder(broken);

        const auto box = clickBrun();

        QVERIFY(box);
        QCOMPARE(box->text, shown.arg(m_folder->path()));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(efolder()->text(), broken);
        QVERIFY(brun()->isEnabled());
        QVERIFY(!lfinish()->isVisible());

        clickEfolder(writeFile(QStringLiteral("solar.csv"), validInput()));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible());
    }

    void completedStateLastsThroughEverythingThatFollows() {
        const QString good = writeFile(QStringLiteral("solar.csv"), validInput());
        const QString broken = writeFile(QStringLiteral("broken.csv"), "header\r\nline\r\n");
        clickEfolder(good);
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible());

        clickEfolder(QString());
        QVERIFY(lfinish()->isVisible() && brun()->isEnabled());

        clickEfolder(m_folder->filePath(QStringLiteral("gone.csv")));
        QCOMPARE(clickBrun()->text, kNotFound);
        QVERIFY(lfinish()->isVisible() && brun()->isEnabled());

        clickEfolder(broken);
        QCOMPARE(clickBrun()->icon, QMessageBox::Critical);
        QVERIFY(lfinish()->isVisible() && brun()->isEnabled());

        clickEfolder(good);
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible() && brun()->isEnabled());
    }

    void enterInAnEditFieldStartsNoRun_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in Etsfile") << u"Etsfile"_s << int(Qt::Key_Return);
        QTest::newRow("Enter in Etsfile") << u"Etsfile"_s << int(Qt::Key_Enter);
        QTest::newRow("Return in Efolder") << u"Efolder"_s << int(Qt::Key_Return);
    }
    void enterInAnEditFieldStartsNoRun() {
        QFETCH(QString, field);
        QFETCH(int, key);
        clickEfolder(writeFile(QStringLiteral("solar.csv"), validInput()));
        auto* edit = control<QLineEdit>(field.toLatin1().constData());
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(edit, Qt::Key(key));

        QCOMPARE(ui::MessageBox::takeAnswered(), std::nullopt);
        QCOMPARE(filesInFolder(), QStringList{QStringLiteral("solar.csv")});
        QVERIFY(!lfinish()->isVisible());
    }

    void keyboardRunsTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void keyboardRunsTheFocusedButton() {
        QFETCH(int, key);
        clickEfolder(writeFile(QStringLiteral("solar.csv"), validInput()));
        brun()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), brun());

        QTest::keyClick(brun(), Qt::Key(key));

        QTRY_VERIFY(lfinish()->isVisible());
    }

    void tabOrderSkipsWhatCannotTakeTheFocus() {
        QTRY_COMPARE(QApplication::focusWidget(), efolder());
        ui::OpenFileDialog::setNextFileName(QStringLiteral("untouched"));
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), etsfile());
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), efolder());
        QCOMPARE(ui::OpenFileDialog::takeNextFileName(), QStringLiteral("untouched"));

        clickEfolder(QStringLiteral("/data/solar.csv"));
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), etsfile());
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), brun());
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), efolder());
    }
};

CLOUDCOVER_UI_TEST_MAIN(Form2Test)

#include "Form2Test.moc"
