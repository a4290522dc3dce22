#include "UiTestMain.h"

#include "chart/ChartWindow.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "dialogs/ShownPath.h"
#include "ui/Launch.h"
#include "ui/MainWindow.h"
#include "ui/OpenFileDialog.h"

#include "conversion/Conversion.h"
#ifndef Q_OS_WIN
#include "TestUsers.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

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

// Five years of every day at one exposure: every month's table fills and no day is capped.
QByteArray longRecord() {
    QByteArray text = "Product code,Bureau of Meteorology station number,Year,Month,Day,"
                      "Daily global solar exposure (MJ/m*m)\r\n";
    for (int year = 1990; year < 1995; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 28; ++day)
                text += "IDCJAC0016,066037," + QByteArray::number(year) + "," + QByteArray::number(month) +
                        "," + QByteArray::number(day) + ",20.0\r\n";
    return text;
}

int lineCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return int(file.readAll().count('\n'));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ui::MainWindow> m_form;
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
    static QAccessibleInterface* accessible(QWidget* widget) {
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(widget);
        if (!found) qFatal("no accessible interface for %s", qPrintable(widget->objectName()));
        return found;
    }
    QPushButton* bchart() const { return control<QPushButton>("Bchart"); }

    static chart::ChartWindow* openChart() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* chart = qobject_cast<chart::ChartWindow*>(widget); chart && chart->isVisible())
                return chart;
        return nullptr;
    }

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
        dialogs::FileDialog::setNextFileName(answer);
        QTest::mouseClick(efolder(), Qt::LeftButton);
        QVERIFY2(!dialogs::FileDialog::takeNextFileName(), "the click opened no dialog");
    }

    // Clicks Brun and returns the box it showed, if any, which `answer` answers.
    std::optional<dialogs::MessageBox::Record>
    clickBrun(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        dialogs::MessageBox::setNextAnswer(answer);
        QTest::mouseClick(brun(), Qt::LeftButton);
        return dialogs::MessageBox::takeAnswered();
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
        m_form = std::make_unique<ui::MainWindow>();
        // Showing the window puts the focus into Efolder, which must open no dialog.
        dialogs::FileDialog::setNextFileName(QStringLiteral("untouched"));
        m_form->show();
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(dialogs::FileDialog::takeNextFileName(), QStringLiteral("untouched"));
    }

    void cleanup() {
        m_form.reset();
        m_folder.reset();
        dialogs::FileDialog::takeNextFileName();
        dialogs::MessageBox::takeAnswered();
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
        QTest::newRow("notice") << u"Ldoubt"_s << u"Bchart"_s;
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
            // The output name the README suggests for several stations shows whole.
            if (left == u"Etsfile")
                QVERIFY(edit->fontMetrics().horizontalAdvance(u"{stem}-cloudcover.csv"_s) <=
                        edit->width() - 8);
        }
    }

    // What a screen reader announces for each control: its name and role, and a description where the
    // name alone does not say what the control does. Each label names its field as its buddy.
    void everyControlHasAnAccessibleName_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description"); // a part of it; empty for none
        QTest::addColumn<QString>("buddy");
        QTest::newRow("title") << u"Label4"_s << QAccessible::StaticText
                               << u"This Routine is used to convert a BOM solar exposure file to a cloud "
                                  u"cover file"_s
                               << u""_s << u""_s;
        QTest::newRow("input label") << u"Label2"_s << QAccessible::StaticText
                                     << u"Name of solar exposure file"_s << u""_s << u"Efolder"_s;
        QTest::newRow("input field") << u"Efolder"_s << QAccessible::EditableText
                                     << u"Name of solar exposure file"_s << u"press Return, Space, F4"_s
                                     << u""_s;
        QTest::newRow("hint") << u"Label1"_s << QAccessible::StaticText << u"must be .csv"_s
                              << u"A .zip archive"_s << u""_s;
        QTest::newRow("output label") << u"Label3"_s << QAccessible::StaticText
                                      << u"Name of Cloud cover file"_s << u""_s << u"Etsfile"_s;
        QTest::newRow("output field") << u"Etsfile"_s << QAccessible::EditableText
                                      << u"Name of Cloud cover file"_s << u"after \"All\""_s << u""_s;
        QTest::newRow("run") << u"Brun"_s << QAccessible::Button << u"Run Routine"_s
                             << u"Converts the solar exposure file"_s << u""_s;
        QTest::newRow("chart") << u"Bchart"_s << QAccessible::Button << u"Show Chart"_s
                               << u"Opens the chart of the latest completed run"_s << u""_s;
        QTest::newRow("status") << u"Lfinish"_s << QAccessible::StaticText << u"Run Completed"_s << u""_s
                                << u""_s;
        // The glyph says nothing to a screen reader; the reasons come with a run (see the doubt test).
        QTest::newRow("notice") << u"Ldoubt"_s << QAccessible::StaticText << u"Doubtful results"_s << u""_s
                                << u""_s;
        QTest::newRow("output folder, hidden")
            << u"Edirto"_s << QAccessible::EditableText << u"Folder of the output files"_s << u""_s << u""_s;
    }
    void everyControlHasAnAccessibleName() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, buddy);
        QWidget* widget = this->control<QWidget>(control.toLatin1().constData());
        QAccessibleInterface* face = accessible(widget);
        QCOMPARE(face->role(), role);
        QCOMPARE(face->text(QAccessible::Name), name);
        const QString described = face->text(QAccessible::Description);
        if (description.isEmpty())
            QVERIFY2(described.isEmpty(), qPrintable(described));
        else
            QVERIFY2(described.contains(description), qPrintable(described));
        if (!buddy.isEmpty())
            QCOMPARE(qobject_cast<QLabel*>(widget)->buddy(),
                     this->control<QWidget>(buddy.toLatin1().constData()));
    }

    // A message box is announced with its message, not only its title.
    void messageBoxAnnouncesItsText() {
        const QString text = u"Cannot read \"/data/solar.csv\": it is not there"_s;
        QString name, description;
        QAccessible::Role role = QAccessible::NoRole;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            QAccessibleInterface* face = accessible(box);
            role = face->role();
            name = face->text(QAccessible::Name);
            description = face->text(QAccessible::Description);
            box->button(QMessageBox::Ok)->click();
        });
        dialogs::MessageBox::show(m_form.get(), QMessageBox::Critical, text);
        QCOMPARE(role, QAccessible::AlertMessage);
        QVERIFY(!name.isEmpty());
        QCOMPARE(description, text);
    }

    // The layout is drawn at fixed places: the window keeps its designed size, and the window manager is
    // told it cannot be resized (minimum and maximum alike).
    void windowKeepsItsDesignedSize() {
        QHash<const QWidget*, QRect> before;
        for (const QWidget* child : m_form->findChildren<QWidget*>())
            before[child] = child->geometry();
        // The designed 617 x 175 and the reference's row below it.
        QCOMPARE(m_form->minimumSize(), QSize(617, 215));
        QCOMPARE(m_form->maximumSize(), QSize(617, 215));
        for (const QSize asked : {QSize(900, 400), QSize(300, 100)}) {
            m_form->resize(asked);
            QCoreApplication::processEvents();
            QCOMPARE(m_form->size(), QSize(617, 215));
        }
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
        QTest::newRow("name without a folder: the working directory")
            << u""_s << u"solar.csv"_s << u"solar.csv"_s << u""_s << true;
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
        QCOMPARE(efolder()->text(), dialogs::shownPath(path));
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
        QCOMPARE(efolder()->text(), dialogs::shownPath(chosen));
        QCOMPARE(edirto()->text(), m_folder->path() + u'/');
    }

    // The dialog lists the files the program takes, all files one filter away, and shows the Bureau's
    // names whole, so that two stations of one folder differ at a glance.
    void dialogShowsTheBureausFilesWhole() {
        const QString name = QStringLiteral("IDCJAC0016_009021_1800_Data.csv");
        clickEfolder(writeFile(name, validInput()));
        QStringList filters;
        QString selectedFilter;
        int nameColumn = 0;
        int nameWidth = 0;
        QStringList squeezed; // columns narrower than what they show
        auto* poll = new QTimer(m_form.get());
        connect(poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                auto* view = dialog->findChild<QTreeView*>();
                // The folder's entries arrive after the dialog opens; the columns follow them.
                if (!view || !view->isVisible() || view->model()->rowCount(view->rootIndex()) == 0) return;
                QApplication::processEvents();
                filters = dialog->nameFilters();
                selectedFilter = dialog->selectedNameFilter();
                nameColumn = view->header()->sectionSize(0);
                nameWidth = view->fontMetrics().horizontalAdvance(name) +
                            view->style()->pixelMetric(QStyle::PM_SmallIconSize) + 16;
                // Public in the base class.
                const QAbstractItemView* items = view;
                for (int column = 1; column < view->header()->count(); ++column)
                    if (!view->header()->isSectionHidden(column) &&
                        view->header()->sectionSize(column) < items->sizeHintForColumn(column))
                        squeezed << QStringLiteral("%1: %2 px for %3")
                                        .arg(column)
                                        .arg(view->header()->sectionSize(column))
                                        .arg(items->sizeHintForColumn(column));
                dialog->reject();
            }
        });
        poll->start(10);
        QTest::mouseClick(efolder(), Qt::LeftButton);
        poll->stop();

        QCOMPARE(filters, (QStringList{u"Solar exposure files (*.csv *.zip)"_s, u"All files (*)"_s}));
        QCOMPARE(selectedFilter, filters.value(0));
        QVERIFY2(nameColumn >= nameWidth && nameWidth > 0,
                 qPrintable(
                     QStringLiteral("name column %1 px, the name needs %2").arg(nameColumn).arg(nameWidth)));
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(u"; "_s)));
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
        // Named as the desktop writes paths.
        const QString shown = dialogs::shownPath(folder);
        QVERIFY2(lfinish()->toolTip().startsWith(u"Wrote "_s + shown + outputName + u" and "_s + shown +
                                                 u"All"_s + outputName),
                 qPrintable(lfinish()->toolTip()));
    }

    // "Run Completed" names the files that {stem} made, which the field does not show.
    void completedRunNamesTheFilesWritten() {
        const QString path = writeFile(u"stems/station.csv"_s, validInput());
        clickEfolder(path);
        etsfile()->setText(u"{stem}-cloudcover.csv"_s);
        QCOMPARE(clickBrun(), std::nullopt);
        const QString folder = QFileInfo(path).absolutePath() + u'/';
        QVERIFY(QFileInfo::exists(folder + u"station-cloudcover.csv"_s));
        const QString shown = dialogs::shownPath(folder);
        QVERIFY2(lfinish()->toolTip().startsWith(u"Wrote "_s + shown + u"station-cloudcover.csv and "_s +
                                                 shown + u"Allstation-cloudcover.csv"_s),
                 qPrintable(lfinish()->toolTip()));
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
        // A station's whole record leaves nothing to doubt.
        QVERIFY(!control<QLabel>("Ldoubt")->isVisible());
    }

    // A run to doubt shows one sentence, why and what to do, left of "Show Chart" and whole within its
    // place, never a box; the same sentence is the tooltip of the notice and of "Run Completed". The
    // first years of a station give each kind; the next run that gives no reason hides it again.
    void doubtfulResultsShowASentence_data() {
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("sentence");
        const QString useClearSky = u" The clear-sky reference reads this file better."_s;
        QTest::newRow("one January")
            << -1
            << u"Only 1 month of data: 100% of days reach their month's reference and read as clear."_s +
                   useClearSky;
        QTest::newRow("short record")
            << 1
            << u"Only 1 year of data: 96% of days reach their month's reference and read as clear."_s +
                   useClearSky;
        QTest::newRow("months short of high days")
            << 5
            << u"High days found for the reference: 19 of 20 in Jan, 14 of 20 in Aug, 19 of 20 in Sep, 17 of "
               "20 in Oct, 19 of 20 in Dec; those months read clearer than they were."_s +
                   useClearSky;
        QTest::newRow("capped share") << 8
                                      << u"17% of days reach their month's reference and read as clear: the "
                                         "references are too low for this record."_s +
                                             useClearSky;
    }
    void doubtfulResultsShowASentence() {
        QFETCH(int, years);
        QFETCH(QString, sentence);
        QByteArray input = validInput();
        if (years > 0) {
            QFile whole(QStringLiteral(CLOUDCOVER_SHARED_DATA_DIR "/bom/IDCJAC0016_009021_1800_Data.csv"));
            if (!whole.open(QIODevice::ReadOnly)) QSKIP("the shared data folder is absent");
            input.clear();
            for (const QByteArray& line : whole.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split(',');
                if (input.isEmpty() || (fields.size() > 2 && fields[2].toInt() < 1990 + years))
                    input += line + '\n';
            }
        }
        clickEfolder(writeFile(u"short.csv"_s, input));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible());
        QCOMPARE(lfinish()->text(), u"Run Completed"_s);
        const QLabel* doubt = control<QLabel>("Ldoubt");
        QVERIFY(doubt->isVisible());
        QCOMPARE(doubt->toolTip(), sentence);
        QCOMPARE(doubt->text(), u"\u26A0 "_s + sentence);
        QVERIFY(lfinish()->toolTip().endsWith(u"\n\n"_s + sentence));
        const QRect needed = doubt->fontMetrics().boundingRect(QRect(0, 0, doubt->width(), 10000),
                                                               Qt::TextWordWrap, doubt->text());
        QVERIFY2(needed.height() <= doubt->height(), qPrintable(QString::number(needed.height())));
        QVERIFY(doubt->geometry().right() < bchart()->x());
        QVERIFY(doubt->geometry().bottom() < m_form->height() - 1);
        // A screen reader hears the notice's reason in words.
        const QString described = accessible(control<QLabel>("Ldoubt"))->text(QAccessible::Description);
        QCOMPARE(described, u"Doubt the fractions of this run. "_s + sentence);
        QCOMPARE(accessible(lfinish())->text(QAccessible::Description), described);

        clickEfolder(writeFile(u"long/long.csv"_s, longRecord()));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible());
        QVERIFY(!doubt->isVisible());
    }

    // A path is shown as the desktop writes it, with backslashes on Windows, in the field, its tooltip and
    // the messages, and is taken typed that way; on Linux it stays as it is.
    void pathsAreShownAsTheDesktopWritesThem() {
        const QString chosen = writeFile(u"native/chosen.csv"_s, validInput());
        const QString typed = writeFile(u"native/typed.csv"_s, validInput());
#ifdef Q_OS_WIN
        const auto shown = [](QString path) { return path.replace(u'/', u'\\'); };
#else
        const auto shown = [](const QString& path) { return path; };
#endif
        clickEfolder(chosen);
        QCOMPARE(efolder()->text(), shown(chosen));
        QVERIFY2(efolder()->toolTip().contains(shown(chosen).toHtmlEscaped()),
                 qPrintable(efolder()->toolTip()));
        QCOMPARE(clickBrun(), std::nullopt);

        efolder()->setFocus();
        efolder()->selectAll();
        QTest::keyClicks(efolder(), shown(typed));
        const auto box = clickBrun(QMessageBox::Yes);
        QVERIFY(box);
        QCOMPARE(box->text,
                 u"The files \"%1\" and \"%2\" already exist. They hold the results of SYDNEY "
                 "AIRPORT AMO (066037) against the monthly reference. Replace them?\n\nOr write this "
                 "file's results as \"typed-cloudcover.csv\" and \"Alltyped-cloudcover.csv\" instead."_s.arg(
                     shown(m_folder->filePath(u"native/cloudcover.csv"_s)),
                     shown(m_folder->filePath(u"native/Allcloudcover.csv"_s))));
        QVERIFY(lfinish()->isVisible());
        QCOMPARE(edirto()->text(), m_folder->filePath(u"native/"_s));
    }

    // The outputs go beside the input that is run, chosen or typed: a path typed after a choice in
    // another folder must not overwrite that folder's outputs.
    void typedPathWritesBesideItself() {
        const QString chosen = writeFile(QStringLiteral("g3/a.csv"), validInput());
        QByteArray otherInput = validInput();
        otherInput.replace("1990", "1991");
        const QString typed = writeFile(QStringLiteral("g4/typed.csv"), otherInput);
        clickEfolder(chosen);
        QCOMPARE(clickBrun(), std::nullopt);
        const QString chosenOutput = m_folder->filePath(QStringLiteral("g3/Allcloudcover.csv"));
        QFile before(chosenOutput);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray chosenBytes = before.readAll();
        before.close();

        efolder()->setFocus();
        efolder()->selectAll();
        QTest::keyClicks(efolder(), typed);
        QCOMPARE(efolder()->text(), typed);
        QCOMPARE(clickBrun(), std::nullopt);

        QCOMPARE(edirto()->text(), m_folder->filePath(QStringLiteral("g4/")));
        QCOMPARE(lineCount(m_folder->filePath(QStringLiteral("g4/cloudcover.csv"))), 32);
        QCOMPARE(lineCount(m_folder->filePath(QStringLiteral("g4/Allcloudcover.csv"))), 32);
        QFile after(chosenOutput);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), chosenBytes);
    }

    // Typing is a way of choosing: Run comes alive once the field names an existing file, and stays
    // alive as designed.
    void typedPathEnablesRunOnceItNamesAFile() {
        const QString file = writeFile(QStringLiteral("solar.csv"), validInput());
        struct Step {
            QString typed;
            bool runnable;
        };
        const Step steps[] = {
            {m_folder->filePath(QStringLiteral("gone.csv")), false},
            {m_folder->path(), false}, // a folder is no file
            {m_folder->path() + u'/', false},
            {file.chopped(1), false}, // on the way to the name
            {file, true},
            {m_folder->filePath(QStringLiteral("gone.csv")), true},
        };
        efolder()->setFocus();
        for (const Step& step : steps) {
            efolder()->selectAll();
            QTest::keyClicks(efolder(), step.typed);
            QCOMPARE(efolder()->text(), step.typed);
            QVERIFY2(brun()->isEnabled() == step.runnable, qPrintable(step.typed));
        }
        // The path that has vanished by the time of the run still gets the not-found message.
        QCOMPARE(clickBrun()->text, kNotFound);
        QVERIFY(!lfinish()->isVisible());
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
        // The folder of the path that is run (for the folder itself, the one above it); none for an empty
        // path.
        const QString directoryBefore = pathBefore.left(pathBefore.lastIndexOf(u'/') + 1);

        const auto box = clickBrun();

        QVERIFY(box);
        QCOMPARE(box->text, kNotFound);
        QCOMPARE(box->icon, QMessageBox::NoIcon);
        QCOMPARE(box->title, dialogs::applicationTitle(QCoreApplication::applicationFilePath()));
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
        // The message names the file as the desktop does; nothing else in these has a slash.
        QCOMPARE(box->text,
                 dialogs::shownPath(shown.contains(u"%1"_s) ? shown.arg(m_folder->path()) : shown));
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(efolder()->text(), dialogs::shownPath(broken));
        QVERIFY(brun()->isEnabled());
        QVERIFY(!lfinish()->isVisible());

        clickEfolder(writeFile(QStringLiteral("again/solar.csv"), validInput()));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->isVisible());
    }

    // An output that is a folder or a pipe cannot be replaced: the run says so at once, without asking
    // whether to replace it first.
    void outputThatIsNoFileIsRefusedUnasked_data() {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a folder") << false
                                  << u"Cannot create file \"%1/Allcloudcover.csv\". Is a directory."_s;
#ifndef Q_OS_WIN
        QTest::newRow("a pipe")
            << true << u"Cannot create file \"%1/Allcloudcover.csv\". It is not a regular file."_s;
#endif
    }
    void outputThatIsNoFileIsRefusedUnasked() {
        QFETCH(bool, pipe);
        QFETCH(QString, shown);
        const QByteArray combined = QFile::encodeName(m_folder->filePath(u"Allcloudcover.csv"_s));
#ifndef Q_OS_WIN
        if (pipe) QCOMPARE(::mkfifo(combined.constData(), 0600), 0);
#endif
        if (!pipe) QVERIFY(QDir().mkdir(QFile::decodeName(combined)));
        clickEfolder(writeFile(u"solar.csv"_s, validInput()));
        const auto box = clickBrun();
        QVERIFY(box);
        QCOMPARE(box->icon, QMessageBox::Critical);
        QCOMPARE(box->text, dialogs::shownPath(shown.arg(m_folder->path())));
        QCOMPARE(filesInFolder(), QStringList{u"solar.csv"_s});
    }

    // "Run Completed" speaks only of the latest run of the input shown: it hides when the input changes
    // or another run starts, and shows again only when a run wrote both files.
    void completedShowsOnlyForTheLatestRun() {
        const QString good = writeFile(QStringLiteral("solar.csv"), validInput());
        const QString other = writeFile(QStringLiteral("other.csv"), validInput());
        const QString broken = writeFile(QStringLiteral("bad/broken.csv"), "header\r\nline\r\n");
        const auto completedRun = [&] {
            clickEfolder(good);
            QCOMPARE(clickBrun(), std::nullopt);
            QVERIFY(lfinish()->isVisible());
        };
        completedRun();

        clickEfolder(QString()); // cancelled: the input stays
        QVERIFY(lfinish()->isVisible() && brun()->isEnabled());
        QCOMPARE(clickBrun(), std::nullopt); // the same input again
        QVERIFY(lfinish()->isVisible());

        clickEfolder(other);
        QVERIFY(!lfinish()->isVisible() && brun()->isEnabled());

        completedRun();
        efolder()->setFocus();
        efolder()->end(false);
        QTest::keyClick(efolder(), Qt::Key_Backspace);
        QVERIFY(!lfinish()->isVisible());

        completedRun();
        etsfile()->setText(QStringLiteral("gone/x.csv"));
        QVERIFY(clickBrun().has_value());
        QVERIFY(!lfinish()->isVisible());
        etsfile()->setText(QStringLiteral("cloudcover.csv"));

        completedRun();
        clickEfolder(m_folder->filePath(QStringLiteral("gone.csv")));
        QCOMPARE(clickBrun()->text, kNotFound);
        QVERIFY(!lfinish()->isVisible() && brun()->isEnabled());

        completedRun();
        clickEfolder(broken);
        QCOMPARE(clickBrun()->icon, QMessageBox::Critical);
        QVERIFY(!lfinish()->isVisible() && brun()->isEnabled());

        // Declining to replace another input's results is no completed run either.
        completedRun();
        etsfile()->setText(QStringLiteral("mine.csv"));
        clickEfolder(other);
        QCOMPARE(clickBrun(), std::nullopt);
        clickEfolder(good);
        QVERIFY(clickBrun(QMessageBox::Cancel).has_value());
        QVERIFY(!lfinish()->isVisible());
    }

    // An existing output is replaced without a word only when this window wrote it from the same input;
    // otherwise the box names it and Cancel writes nothing. In the box's text, %1 is the test's folder.
    void replacingAnotherResultAsksFirst_data() {
        QTest::addColumn<QStringList>("existing"); // files there before, which the window never wrote
        QTest::addColumn<QStringList>("earlier");  // inputs run before, each in the test's folder
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("outside"); // another program writes the pair after the earlier runs
        // The question names what this window wrote there from another input, and offers a name of this
        // input's own as the third answer.
        const auto question = [](const QString& start, const QString& holds, const QString& own) {
            return start + holds +
                   u" Replace them?\n\nOr write this file's results as \"%1\" and \"All%1\" instead."_s.arg(
                       own);
        };
        const QString files =
            u"The files \"%1/cloudcover.csv\" and \"%1/Allcloudcover.csv\" already exist."_s;
        const QString sydney =
            u" They hold the results of SYDNEY AIRPORT AMO (066037) against the monthly reference."_s;
        const QString both = question(files, sydney, u"b-cloudcover.csv"_s);
        QTest::newRow("another input's results, Replace")
            << QStringList{} << QStringList{u"a.csv"_s} << u"b.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Yes) << both << true << false;
        QTest::newRow("another input's results, Cancel")
            << QStringList{} << QStringList{u"a.csv"_s} << u"b.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Cancel) << both << false << false;
        QTest::newRow("the same input again")
            << QStringList{} << QStringList{u"a.csv"_s} << u"a.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Cancel) << u""_s << true << false;
        QTest::newRow("the same input spelt another way")
            << QStringList{} << QStringList{u"a.csv"_s} << u"./a.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Cancel) << u""_s << true << false;
        QTest::newRow("the first input after another replaced its results")
            << QStringList{} << QStringList{u"a.csv"_s, u"b.csv"_s} << u"a.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Yes) << question(files, sydney, u"a-cloudcover.csv"_s) << true << false;
        // What another program wrote is not known to be ours: the question names no station.
        QTest::newRow("the same input after another program wrote the pair")
            << QStringList{} << QStringList{u"a.csv"_s} << u"a.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Yes) << question(files, {}, u"a-cloudcover.csv"_s) << true << true;
        QTest::newRow("the same input after another program wrote the pair, Cancel")
            << QStringList{} << QStringList{u"a.csv"_s} << u"a.csv"_s << u"cloudcover.csv"_s
            << int(QMessageBox::Cancel) << question(files, {}, u"a-cloudcover.csv"_s) << false << true;
        QTest::newRow("a file the window never wrote")
            << QStringList{u"Allresult.csv"_s} << QStringList{} << u"a.csv"_s << u"result.csv"_s
            << int(QMessageBox::Cancel)
            << u"The file \"%1/Allresult.csv\" already exists. Replace it?\n\nOr write this file's results "
               u"as "
               "\"a-result.csv\" and \"Alla-result.csv\" instead."_s
            << false << false;
        QTest::newRow("{stem} gives each input its own pair")
            << QStringList{} << QStringList{u"a.csv"_s} << u"b.csv"_s << u"{stem}-cloudcover.csv"_s
            << int(QMessageBox::Cancel) << u""_s << true << false;
    }
    void replacingAnotherResultAsksFirst() {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, earlier);
        QFETCH(QString, input);
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(bool, written);
        QFETCH(bool, outside);
        // Each input's results carry its own year.
        QByteArray b = validInput();
        b.replace("1990", "1991");
        writeFile(u"a.csv"_s, validInput());
        writeFile(u"b.csv"_s, b);
        for (const QString& file : existing)
            writeFile(file, "an earlier result\r\n");
        etsfile()->setText(name);
        for (const QString& run : earlier) {
            clickEfolder(m_folder->filePath(run));
            clickBrun(QMessageBox::Yes);
            QVERIFY(lfinish()->isVisible());
        }
        if (outside) {
            writeFile(name, "another program's result\r\n");
            writeFile(u"All"_s + name, "another program's result\r\n");
        }
        const QString stem = QFileInfo(input).completeBaseName();
        const QString output = m_folder->filePath(QString(name).replace(u"{stem}"_s, stem));
        const QString combined = m_folder->filePath(u"All"_s + QString(name).replace(u"{stem}"_s, stem));
        QFile before(combined);
        const QByteArray bytesBefore = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        before.close();
        const QStringList filesBefore = filesInFolder();

        clickEfolder(m_folder->filePath(input));
        const auto asked = clickBrun(QMessageBox::StandardButton(answer));

        if (box.isEmpty()) {
            QCOMPARE(asked, std::nullopt);
        } else {
            QVERIFY(asked);
            // The box names the files as the desktop does; nothing else in it has a slash.
            QCOMPARE(asked->text, dialogs::shownPath(box.arg(m_folder->path())));
            QCOMPARE(asked->buttons, (QStringList{u"&Replace"_s, u"&Write as New"_s, u"&Cancel"_s}));
            QCOMPARE(asked->title, dialogs::applicationTitle(QCoreApplication::applicationFilePath()));
        }
        QCOMPARE(lfinish()->isVisible(), written);
        if (written) {
            const QByteArray year = stem == u"b" ? ",1991" : ",1990";
            for (const QString& path : {output, combined}) {
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                QVERIFY2(file.readAll().contains(year), qPrintable(path));
            }
        } else {
            QFile after(combined);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), bytesBefore);
            QCOMPARE(filesInFolder(), filesBefore);
        }
    }

    // While the field holds the prompt as the window set it, typing starts a path of its own instead of
    // adding to the prompt; a chosen path is edited as usual.
    void typingReplacesTheUntouchedPrompt_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("a path") << false << u"/data/solar.csv"_s << 0 << u"/data/solar.csv"_s;
        QTest::newRow("Backspace") << false << u""_s << int(Qt::Key_Backspace) << u""_s;
        QTest::newRow("Delete") << false << u""_s << int(Qt::Key_Delete) << u""_s;
        QTest::newRow("Ctrl+V") << false << u""_s << int(Qt::Key_V) << u"/pasted/solar.csv"_s;
        QTest::newRow("a chosen path") << true << u"x"_s << 0 << u"/data/solar.csvx"_s;
    }
    void typingReplacesTheUntouchedPrompt() {
        QFETCH(bool, chosen);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, text);
        if (chosen) clickEfolder(u"/data/solar.csv"_s);
        QTRY_COMPARE(QApplication::focusWidget(), efolder());
        // Wherever a click or the focus left the cursor, with nothing selected.
        efolder()->setCursorPosition(chosen ? efolder()->text().size() : 5);
        QApplication::clipboard()->setText(u"/pasted/solar.csv"_s);
        QTest::keyClicks(efolder(), typed);
        if (key == Qt::Key_V)
            QTest::keyClick(efolder(), Qt::Key_V, Qt::ControlModifier);
        else if (key != 0)
            QTest::keyClick(efolder(), Qt::Key(key));
        QCOMPARE(efolder()->text(), chosen ? dialogs::shownPath(text) : text);
    }

    void enterInAnEditFieldStartsNoRun_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in Etsfile") << u"Etsfile"_s << int(Qt::Key_Return);
        QTest::newRow("Enter in Etsfile") << u"Etsfile"_s << int(Qt::Key_Enter);
    }
    void enterInAnEditFieldStartsNoRun() {
        QFETCH(QString, field);
        QFETCH(int, key);
        clickEfolder(writeFile(QStringLiteral("solar.csv"), validInput()));
        auto* edit = control<QLineEdit>(field.toLatin1().constData());
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        dialogs::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(edit, Qt::Key(key));

        QCOMPARE(dialogs::MessageBox::takeAnswered(), std::nullopt);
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

    // A keyboard user opens the dialog as a click does; other keys edit the path. In the field column,
    // "Etsfile" means the key is pressed while the output name has the focus. The state of the input field
    // before the key: "untouched" as the window set it, "editing" after typing, "selected" after typing
    // and selecting the whole text.
    void keysOpenTheDialog_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Return") << u"Efolder"_s << int(Qt::Key_Return) << 0 << u"untouched"_s << true;
        QTest::newRow("Enter") << u"Efolder"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                               << u"untouched"_s << true;
        QTest::newRow("Return while editing")
            << u"Efolder"_s << int(Qt::Key_Return) << 0 << u"editing"_s << true;
        QTest::newRow("F4") << u"Efolder"_s << int(Qt::Key_F4) << 0 << u"editing"_s << true;
        QTest::newRow("Alt+Down") << u"Efolder"_s << int(Qt::Key_Down) << int(Qt::AltModifier) << u"editing"_s
                                  << true;
        QTest::newRow("Space on the untouched prompt")
            << u"Efolder"_s << int(Qt::Key_Space) << 0 << u"untouched"_s << true;
        QTest::newRow("Space on the selected text")
            << u"Efolder"_s << int(Qt::Key_Space) << 0 << u"selected"_s << true;
        QTest::newRow("Ctrl+O in the input field")
            << u"Efolder"_s << int(Qt::Key_O) << int(Qt::ControlModifier) << u"editing"_s << true;
        QTest::newRow("Ctrl+O in the output name")
            << u"Etsfile"_s << int(Qt::Key_O) << int(Qt::ControlModifier) << u"untouched"_s << true;
        // A blank belongs in a path being typed.
        QTest::newRow("Space while editing")
            << u"Efolder"_s << int(Qt::Key_Space) << 0 << u"editing"_s << false;
        QTest::newRow("Down alone") << u"Efolder"_s << int(Qt::Key_Down) << 0 << u"untouched"_s << false;
        QTest::newRow("Return in the output name")
            << u"Etsfile"_s << int(Qt::Key_Return) << 0 << u"untouched"_s << false;
    }
    void keysOpenTheDialog() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, state);
        QFETCH(bool, opens);
        const QString chosen = writeFile(QStringLiteral("solar.csv"), validInput());
        if (state != "untouched") {
            efolder()->setFocus();
            efolder()->end(false);
            QTest::keyClicks(efolder(), u"/x"_s);
            if (state == "selected") efolder()->selectAll();
        }
        auto* edit = control<QLineEdit>(field.toLatin1().constData());
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        const QString textBefore = efolder()->text();

        dialogs::FileDialog::setNextFileName(chosen);
        dialogs::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(dialogs::FileDialog::takeNextFileName().has_value(), !opens);
        const bool typesABlank = key == Qt::Key_Space && field == "Efolder" && !opens;
        QCOMPARE(efolder()->text(),
                 opens ? dialogs::shownPath(chosen) : textBefore + (typesABlank ? u" "_s : u""_s));
        QCOMPARE(brun()->isEnabled(), opens);
        // No key in a field starts a run.
        QCOMPARE(dialogs::MessageBox::takeAnswered(), std::nullopt);
        QCOMPARE(filesInFolder(), QStringList{QStringLiteral("solar.csv")});
    }

    // The dialog opened from the keyboard offers a typed path as the place to start.
    void dialogOffersATypedPath() {
        const QString typed = writeFile(QStringLiteral("typed/solar.csv"), validInput());
        efolder()->setFocus();
        efolder()->selectAll();
        QTest::keyClicks(efolder(), typed);
        QStringList offered;
        auto* poll = new QTimer(m_form.get());
        connect(poll, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                offered = dialog->selectedFiles();
                dialog->reject();
            }
        });
        poll->start(10);
        QTest::keyClick(efolder(), Qt::Key_F4);
        poll->stop();
        QCOMPARE(offered, QStringList{typed});
        QCOMPARE(efolder()->text(), typed);
    }

    // Only one local file is taken; anything else is refused at the door and changes nothing.
    void dropChoosesOneLocalFile_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("one file") << QStringList{u"solar.csv"_s} << u""_s << true;
        QTest::newRow("one file that does not exist") << QStringList{u"gone.csv"_s} << u""_s << true;
        QTest::newRow("two files") << QStringList{u"solar.csv"_s, u"other.csv"_s} << u""_s << false;
        QTest::newRow("a folder") << QStringList{u"folder"_s} << u""_s << false;
        QTest::newRow("a web address") << QStringList{u"https://example.org/solar.csv"_s} << u""_s << false;
        QTest::newRow("plain text") << QStringList{} << u"/tmp/solar.csv"_s << false;
    }
    void dropChoosesOneLocalFile() {
        QFETCH(QStringList, urls);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        writeFile(QStringLiteral("solar.csv"), validInput());
        QVERIFY(QDir(m_folder->path()).mkdir(u"folder"_s));
        QList<QUrl> dropped;
        for (const QString& url : urls)
            dropped << (url.startsWith(u"https:") ? QUrl(url) : QUrl::fromLocalFile(m_folder->filePath(url)));
        QMimeData data;
        if (!dropped.isEmpty()) data.setUrls(dropped);
        if (!text.isEmpty()) data.setText(text);
        const QPoint at(300, 65); // over the input field

        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &enter);
        QCOMPARE(enter.isAccepted(), taken);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_form.get(), &drop);

        const QString expected = taken ? dropped.constFirst().toLocalFile() : kPrompt;
        QCOMPARE(efolder()->text(), dialogs::shownPath(expected));
        QCOMPARE(brun()->isEnabled(), taken);
        QCOMPARE(edirto()->text(), taken ? m_folder->path() + u'/' : u"Edirto"_s);
        // The fields take no drop of their own: a file dropped on them is the window's.
        QVERIFY(!efolder()->acceptDrops() && !etsfile()->acceptDrops());
    }

    // The file's name stays in view at the field's end; the whole path is in the tooltip.
    void longPathShowsItsEnd() {
        const QString path = u"/data/"_s + QString(200, u'd') + u"/<station> & sun.csv"_s;
        clickEfolder(path);
        QCOMPARE(efolder()->cursorPosition(), path.size());
        // The field scrolls when it paints.
        QTRY_VERIFY(
            efolder()->rect().contains(efolder()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()));
        QVERIFY(efolder()->toolTip().contains(dialogs::shownPath(path).toHtmlEscaped()));
        QVERIFY(efolder()->toolTip().contains(u"Ctrl+O"_s));
        QVERIFY(efolder()->accessibleDescription().contains(u"F4"_s));
    }

    void fileArgumentIsChosen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QStringList{u"cloudcover"_s} << kPrompt;
        // On Windows a path from the root gains the drive.
        QTest::newRow("absolute") << QStringList{u"cloudcover"_s, u"/data/solar.csv"_s}
                                  << QFileInfo(u"/data/solar.csv"_s).absoluteFilePath();
        QTest::newRow("relative") << QStringList{u"cloudcover"_s, u"solar.csv"_s}
                                  << QDir::current().absoluteFilePath(u"solar.csv"_s);
        QTest::newRow("after --") << QStringList{u"cloudcover"_s, u"--"_s, u"-odd.csv"_s}
                                  << QDir::current().absoluteFilePath(u"-odd.csv"_s);
    }
    void fileArgumentIsChosen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        const std::unique_ptr<ui::MainWindow> window = ui::createMainWindow(arguments);
        auto* input = window->findChild<QLineEdit*>(u"Efolder"_s);
        QCOMPARE(input->text(), dialogs::shownPath(path));
        QCOMPARE(window->findChild<QPushButton*>(u"Brun"_s)->isEnabled(), path != kPrompt);
        if (path != kPrompt) {
            QCOMPARE(window->findChild<QLineEdit*>(u"Edirto"_s)->text(), QFileInfo(path).path() + u'/');
            // The dialog offers it, as a file chosen there.
            QCOMPARE(window->findChild<ui::OpenFileDialog*>(u"OpenDialog1"_s)->fileName(), path);
        }
    }

    // From the first completed run on, "Show Chart" opens the latest run's chart; a later run refreshes it,
    // and a failed run leaves it as it was.
    void chartFollowsTheLatestCompletedRun() {
        const QString first = writeFile(QStringLiteral("first.csv"), validInput());
        QByteArray longer = validInput();
        longer += "IDCJAC0016,066037,1990,02,01,21.5\r\n";
        const QString second = writeFile(QStringLiteral("second.csv"), longer);
        clickEfolder(first);
        QVERIFY(!bchart()->isVisible());
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(bchart()->isVisible());
        QVERIFY(!bchart()->geometry().intersects(lfinish()->geometry()));

        QTest::mouseClick(bchart(), Qt::LeftButton);
        chart::ChartWindow* chart = nullptr;
        QTRY_VERIFY((chart = openChart()) != nullptr);
        QVERIFY(chart->windowTitle().contains(u"first.csv"_s));

        clickEfolder(second);
        QVERIFY(clickBrun(QMessageBox::Yes).has_value()); // the first input's results
        QTRY_VERIFY(chart->windowTitle().contains(u"second.csv"_s));

        clickEfolder(writeFile(QStringLiteral("broken.csv"), "header\r\nline\r\n"));
        QVERIFY(clickBrun().has_value());
        QVERIFY(chart->windowTitle().contains(u"second.csv"_s));
        // The chart goes with the main window.
        m_form.reset();
        QTRY_VERIFY(openChart() == nullptr);
    }

    // The chart takes the station's place from the note beside the input, for its clear-sky curve, else
    // from the table of stations; an input of a station neither knows has no curve.
    void chartTakesTheClearSkyCurveFromTheNote() {
        const QString noted = writeFile(QStringLiteral("X_Data.csv"), validInput());
        writeFile(QStringLiteral("X_Note.txt"), "Latitude (decimal degrees, south negative): -31.93\n"
                                                "Height of station above mean sea level (metres): 15.4\n");
        clickEfolder(noted);
        QCOMPARE(clickBrun(), std::nullopt);
        QTest::mouseClick(bchart(), Qt::LeftButton);
        chart::ChartWindow* chart = nullptr;
        QTRY_VERIFY((chart = openChart()) != nullptr);
        QVERIFY(chart->data().site.has_value());
        QCOMPARE(chart->data().site->latitude, -31.93);
        QCOMPARE(chart->data().site->elevation, 15.4);
        QCOMPARE(chart->data().clearSky.size(), std::size_t(365));

        clickEfolder(writeFile(QStringLiteral("other/plain.csv"), validInput()));
        QCOMPARE(clickBrun(), std::nullopt);
        QTRY_VERIFY(chart->windowTitle().contains(u"plain.csv"_s));
        QVERIFY(chart->data().site.has_value());
        QCOMPARE(chart->data().site->latitude, -33.9465); // 066037, Sydney Airport

        clickEfolder(
            writeFile(QStringLiteral("third/unknown.csv"), validInput().replace(",066037,", ",999999,")));
        QCOMPARE(clickBrun(), std::nullopt);
        QTRY_VERIFY(chart->windowTitle().contains(u"unknown.csv"_s));
        QVERIFY(!chart->data().site.has_value());
        QVERIFY(chart->data().clearSky.empty());
    }

    void tabOrderSkipsWhatCannotTakeTheFocus() {
        QTRY_COMPARE(QApplication::focusWidget(), efolder());
        dialogs::FileDialog::setNextFileName(QStringLiteral("untouched"));
        // The disabled "Run Routine" and the hidden buttons are passed over; the reference's row is not.
        for (const QWidget* next :
             {static_cast<QWidget*>(etsfile()), control<QWidget>("Creference"), control<QWidget>("Elatitude"),
              control<QWidget>("Eheight"), static_cast<QWidget*>(efolder())}) {
            QTest::keyClick(m_form.get(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QCOMPARE(dialogs::FileDialog::takeNextFileName(), QStringLiteral("untouched"));

        clickEfolder(QStringLiteral("/data/solar.csv"));
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), etsfile());
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), brun());
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>("Creference"));
    }

    // After a run "Show Chart" is there too, but behind "Run Routine": the keys of the first run (Tab,
    // Tab, Space) run the next file chosen, also when Ctrl+O chose it from the button, and only a third Tab
    // reaches the chart.
    void focusOrderAfterARunReachesRunFirst() {
        const QString first = writeFile(QStringLiteral("one/first.csv"), validInput());
        const QString second = writeFile(QStringLiteral("two/second.csv"), validInput());
        clickEfolder(first);
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(bchart()->isVisible());

        brun()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), brun());
        dialogs::FileDialog::setNextFileName(second);
        QTest::keyClick(brun(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(efolder()->text(), dialogs::shownPath(second));
        QTRY_COMPARE(QApplication::focusWidget(), efolder());
        // The notice's action went with the notice when another file was chosen.
        const QWidget* expected[] = {etsfile(),
                                     brun(),
                                     bchart(),
                                     control<QWidget>("Creference"),
                                     control<QWidget>("Elatitude"),
                                     control<QWidget>("Eheight"),
                                     efolder()};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        QTest::keyClick(m_form.get(), Qt::Key_Tab);
        dialogs::MessageBox::setNextAnswer(QMessageBox::Ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(dialogs::MessageBox::takeAnswered(), std::nullopt);
        QTRY_VERIFY(lfinish()->isVisible());
        QCOMPARE(lineCount(m_folder->filePath(QStringLiteral("two/Allcloudcover.csv"))), 32);
        QCOMPARE(openChart(), nullptr);
    }

    QByteArray readAll(const QString& relativePath) const {
        QFile file(m_folder->filePath(relativePath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the engine writes for the input against the clear sky at the site, to compare the window's
    // files with.
    QByteArray clearSkyPair(const QString& input, double latitude, double elevation) const {
        QTemporaryDir dir;
        conversion::runConversion(input.toStdString(), (dir.path() + u'/').toStdString(), "cloudcover.csv",
                                  nullptr, {.clearSky = conversion::solar::Site{latitude, elevation}});
        QFile one(dir.filePath(u"cloudcover.csv"_s)), all(dir.filePath(u"Allcloudcover.csv"_s));
        return one.open(QIODevice::ReadOnly) && all.open(QIODevice::ReadOnly) ? one.readAll() + all.readAll()
                                                                              : QByteArray();
    }

    // The reference chosen by mouse (the list's item clicked) or by keyboard (Down in the focused box)
    // is the one the files are written with; the place comes from the table for a file without a note,
    // and the tooltip of "Run Completed" says which reference made them.
    void referenceChoiceWritesWithIt_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("mouse") << true;
        QTest::newRow("keyboard") << false;
    }
    void referenceChoiceWritesWithIt() {
        QFETCH(bool, byMouse);
        const QString input = writeFile(u"sky/IDCJAC0016_066037_1800_Data.csv"_s, validInput());
        clickEfolder(input);
        auto* reference = control<QComboBox>("Creference");
        QCOMPARE(reference->currentIndex(), 0);                                      // monthly, as designed
        QCOMPARE(control<QLineEdit>("Elatitude")->placeholderText(), u"-33.9465"_s); // 066037 in the table
        QVERIFY(control<QLineEdit>("Elatitude")->toolTip().contains(u"from the table of stations"_s));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(lfinish()->toolTip().contains(u" against the monthly reference"_s));
        const QByteArray monthly = readAll(u"sky/cloudcover.csv"_s) + readAll(u"sky/Allcloudcover.csv"_s);

        if (byMouse) {
            QTest::mouseClick(reference, Qt::LeftButton);
            QAbstractItemView* list = reference->view();
            QTRY_VERIFY(list->isVisible());
            // The list takes no click that comes as soon as a double click would.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(1, 0)).center());
            QTRY_VERIFY(!list->isVisible());
        } else {
            reference->setFocus();
            QTest::keyClick(reference, Qt::Key_Down);
        }
        QCOMPARE(reference->currentIndex(), 1);
        // The window wrote the pair from this input: it is replaced without a question.
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY2(lfinish()->toolTip().contains(u" against the clear-sky reference at 33.9465\u00B0 S, 6 m"_s),
                 qPrintable(lfinish()->toolTip()));
        const QByteArray clear = readAll(u"sky/cloudcover.csv"_s) + readAll(u"sky/Allcloudcover.csv"_s);
        QCOMPARE(clear, clearSkyPair(input, -33.9465, 6));
        QVERIFY(clear != monthly);
        QTest::mouseClick(bchart(), Qt::LeftButton);
        chart::ChartWindow* chart = nullptr;
        QTRY_VERIFY((chart = openChart()) != nullptr);
        QVERIFY(chart->windowTitle().contains(u"SYDNEY AIRPORT AMO"_s));
        QVERIFY(chart->data().clearSkyReference);
    }

    // Where neither the note nor the table knows the station, the latitude is typed; what is typed is
    // checked as the converter checks its options, and a refusal writes nothing.
    void clearSkyPlaceIsTypedWhereNothingKnowsIt_data() {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("message"); // empty: the run goes on
        QTest::newRow("nothing typed")
            << u""_s << u""_s
            << u"The clear-sky reference needs the station's latitude, and neither a note beside the file "
               u"nor "
               "the table of stations gives it for station 999999. Type it under Latitude."_s;
        QTest::newRow("no number") << u"south"_s << u""_s
                                   << u"The latitude needs a number from -90 to 90, not 'south'."_s;
        QTest::newRow("too high") << u"-20"_s << u"9500"_s
                                  << u"The height needs a number from -500 to 9000, not '9500'."_s;
        QTest::newRow("polar night")
            << u"80"_s << u""_s
            << u"The clear-sky reference cannot be used at latitude 80: the sun does not rise there on some "
               "days of the year. Use the monthly reference."_s;
        QTest::newRow("typed") << u" -20 "_s << u"+5"_s << u""_s;
    }
    void clearSkyPlaceIsTypedWhereNothingKnowsIt() {
        QFETCH(QString, latitude);
        QFETCH(QString, height);
        QFETCH(QString, message);
        QByteArray unknown = validInput();
        unknown.replace(",066037,", ",999999,");
        const QString input = writeFile(u"unknown.csv"_s, unknown);
        clickEfolder(input);
        QVERIFY(control<QLineEdit>("Elatitude")->toolTip().contains(u"Neither a note nor the table"_s));
        control<QComboBox>("Creference")->setCurrentIndex(1);
        control<QLineEdit>("Elatitude")->setText(latitude);
        control<QLineEdit>("Eheight")->setText(height);
        const auto box = clickBrun();
        if (!message.isEmpty()) {
            QVERIFY(box);
            QCOMPARE(box->text, message);
            QVERIFY(!lfinish()->isVisible());
            QCOMPARE(filesInFolder(), QStringList{u"unknown.csv"_s});
            return;
        }
        QCOMPARE(box, std::nullopt);
        QVERIFY(lfinish()->toolTip().contains(u" against the clear-sky reference at 20\u00B0 S, 5 m"_s));
        QCOMPARE(readAll(u"cloudcover.csv"_s) + readAll(u"Allcloudcover.csv"_s), clearSkyPair(input, -20, 5));
    }

    // A monthly run whose notice advises the clear sky offers it beside the notice; the action, by mouse
    // or by keyboard, chooses it and writes the file again with it, and the notice goes.
    void noticeActionUsesTheClearSky_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("mouse") << true;
        QTest::newRow("keyboard") << false;
    }
    void noticeActionUsesTheClearSky() {
        QFETCH(bool, byMouse);
        const QString input = writeFile(u"month.csv"_s, validInput()); // one month: a doubt
        clickEfolder(input);
        QCOMPARE(clickBrun(), std::nullopt);
        auto* action = control<QPushButton>("Buseclearsky");
        QVERIFY(control<QLabel>("Ldoubt")->isVisible());
        QVERIFY(action->isVisible());
        QCOMPARE(accessible(action)->text(QAccessible::Name), u"Use Clear Sky"_s);
        if (byMouse) {
            QTest::mouseClick(action, Qt::LeftButton);
        } else {
            action->setFocus();
            QTest::keyClick(action, Qt::Key_Space);
        }
        QTRY_VERIFY(lfinish()->isVisible());
        QCOMPARE(control<QComboBox>("Creference")->currentIndex(), 1);
        QVERIFY(!action->isVisible());
        QVERIFY(lfinish()->toolTip().contains(u" against the clear-sky reference"_s));
        QCOMPARE(readAll(u"cloudcover.csv"_s) + readAll(u"Allcloudcover.csv"_s),
                 clearSkyPair(input, -33.9465, 6));

        // A notice without that advice has no action: a long record divided by the clear sky.
        clickEfolder(writeFile(u"long/long.csv"_s, longRecord()));
        QCOMPARE(clickBrun(), std::nullopt);
        QVERIFY(!action->isVisible());
    }

#ifndef Q_OS_WIN
    // Another user's results in a folder that everyone may write (as /tmp) cannot be replaced, whether
    // their mode lets this user write into them or not, the pair's first file or its second: the error says
    // whose they are and where to write instead, in the converter's words, and the folder is left exactly
    // as it was, no hidden file made in it. Run as a user made for the test, which takes root.
    void anotherUsersOutputInASharedFolderSaysWhose_data() {
        QTest::addColumn<QString>("foreign"); // the other output is the user's own
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file only its owner may write")
            << u"cloudcover.csv"_s << 0644 << u"Permission denied"_s;
        QTest::newRow("a file everyone may write, which the folder keeps for its owner")
            << u"cloudcover.csv"_s << 0666 << u"Operation not permitted"_s;
        QTest::newRow("the combined file, only its owner may write")
            << u"Allcloudcover.csv"_s << 0644 << u"Permission denied"_s;
        QTest::newRow("the combined file, everyone may write")
            << u"Allcloudcover.csv"_s << 0666 << u"Operation not permitted"_s;
    }
    void anotherUsersOutputInASharedFolderSaysWhose() {
        QFETCH(QString, foreign);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        if (::geteuid() != 0) QSKIP("files of two other users take root");
        const testsupport::User owner = testsupport::testUser("cloudcover-vic");
        const testsupport::User user = testsupport::testUser("cloudcover-atk");
        QVERIFY(owner.uid != 0 && user.uid != 0);
        QCOMPARE(::chmod(QFile::encodeName(m_folder->path()).constData(), 0755), 0);
        const QString input = writeFile(u"shared/in.csv"_s, validInput());
        QCOMPARE(::chmod(QFile::encodeName(m_folder->filePath(u"shared"_s)).constData(), 01777), 0);
        for (const QString& name : {u"cloudcover.csv"_s, u"Allcloudcover.csv"_s}) {
            const bool theirs = name == foreign;
            const QByteArray path =
                QFile::encodeName(writeFile(u"shared/"_s + name, theirs ? "theirs" : "mine"));
            const testsupport::User& of = theirs ? owner : user;
            QCOMPARE(::chown(path.constData(), of.uid, of.gid), 0);
            QCOMPARE(::chmod(path.constData(), theirs ? ::mode_t(mode) : 0644), 0);
        }
        const QDir shared(m_folder->filePath(u"shared"_s));
        const auto entries = [&] {
            QStringList found;
            for (const QString& name : shared.entryList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
                QFile file(shared.filePath(name));
                found << name + u": "_s +
                             QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
            }
            return found;
        };
        const QStringList before = entries();
        clickEfolder(input);

        // The question is answered Replace; the error that follows is a box of its own.
        QString shown;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        QCOMPARE(::setegid(user.gid), 0);
        QCOMPARE(::seteuid(user.uid), 0);
        dialogs::MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(brun(), Qt::LeftButton);
        const int back = ::seteuid(0) | ::setegid(0);
        QCOMPARE(back, 0);
        QVERIFY(dialogs::MessageBox::takeAnswered());
        QCOMPARE(
            shown,
            u"Cannot create file \""_s + shared.filePath(foreign) + u"\". "_s + reason + u": \""_s + foreign +
                u"\" belongs to cloudcover-vic, and in this folder, which everyone may write, only a file's "
                u"owner may replace it (write the files into a folder of yours: copy the input there and "
                u"choose it)"_s);
        QVERIFY(!lfinish()->isVisible());
        QCOMPARE(entries(), before);
    }
#endif

    // The Replace question's three answers for another input's pair: Replace writes over it, "Write as
    // New" writes this input's pair under {stem}-<name> and leaves the other, Cancel writes nothing. The
    // real box is answered too: Escape writes nothing, a click on "Write as New" writes the new pair, and
    // each answer has its own Alt key.
    void replaceQuestionHasThreeAnswers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("inBox");     // what the real box is given; none for the test's seam
        QTest::addColumn<QStringList>("files"); // besides the inputs, afterwards
        QTest::addColumn<QByteArray>("year");   // of the default pair afterwards
        const QStringList pair{u"Allcloudcover.csv"_s, u"cloudcover.csv"_s};
        const QStringList both = pair + QStringList{u"Allb-cloudcover.csv"_s, u"b-cloudcover.csv"_s};
        QTest::newRow("Replace") << int(QMessageBox::Yes) << QString() << pair << QByteArray(",1991");
        QTest::newRow("Write as New") << int(QMessageBox::No) << QString() << both << QByteArray(",1990");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QString() << pair << QByteArray(",1990");
        QTest::newRow("Escape in the box")
            << int(QMessageBox::Cancel) << u"Esc"_s << pair << QByteArray(",1990");
        QTest::newRow("a click on Write as New in the box")
            << int(QMessageBox::No) << u"click"_s << both << QByteArray(",1990");
        QTest::newRow("Alt+R in the box")
            << int(QMessageBox::Yes) << u"Alt+R"_s << pair << QByteArray(",1991");
        QTest::newRow("Alt+W in the box")
            << int(QMessageBox::No) << u"Alt+W"_s << both << QByteArray(",1990");
        QTest::newRow("Alt+C in the box")
            << int(QMessageBox::Cancel) << u"Alt+C"_s << pair << QByteArray(",1990");
    }
    void replaceQuestionHasThreeAnswers() {
        QFETCH(int, answer);
        QFETCH(QString, inBox);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, year);
        QByteArray b = validInput();
        b.replace("1990", "1991");
        clickEfolder(writeFile(u"a.csv"_s, validInput()));
        QCOMPARE(clickBrun(), std::nullopt);
        clickEfolder(writeFile(u"b.csv"_s, b));
        if (inBox.isEmpty()) {
            const auto asked = clickBrun(QMessageBox::StandardButton(answer));
            QVERIFY(asked);
            QVERIFY(asked->text.contains(u"They hold the results of SYDNEY AIRPORT AMO (066037) against the "
                                         "monthly reference."_s));
        } else {
            QString shown;
            bool answered = true;
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                shown = box->text();
                if (inBox == u"click") {
                    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
                } else {
                    // An Alt key reaches its button only in the active window, which clicks it a moment
                    // later; a key that clicks nothing must not leave the box waiting for ever.
                    QApplication::setActiveWindow(box);
                    if (QTest::qWaitForWindowActive(box)) QTest::keySequence(box, QKeySequence(inBox));
                    answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
                    if (!answered) box->reject();
                }
            });
            QTest::mouseClick(brun(), Qt::LeftButton);
            QVERIFY(answered);
            QVERIFY(shown.contains(u"Or write this file's results as \"b-cloudcover.csv\""_s));
            QCOMPARE(dialogs::MessageBox::takeAnswered(), std::nullopt);
        }
        QStringList expected = files + QStringList{u"a.csv"_s, u"b.csv"_s};
        expected.sort();
        QStringList there = filesInFolder();
        there.sort();
        QCOMPARE(there, expected);
        QVERIFY(readAll(u"cloudcover.csv"_s).contains(year));
        QCOMPARE(lfinish()->isVisible(), answer != QMessageBox::Cancel);
        if (answer == QMessageBox::No) {
            QVERIFY(readAll(u"b-cloudcover.csv"_s).contains(",1991"));
            QVERIFY(lfinish()->toolTip().contains(u"b-cloudcover.csv"_s));
        }
    }
};

CLOUDCOVER_UI_TEST_MAIN(MainWindowTest)

#include "MainWindowTest.moc"
