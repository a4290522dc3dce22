#include "ui/MainWindow.h"

#include "chart/ChartWindow.h"
#include "conversion/Conversion.h"
#include "conversion/DeniedOutput.h"
#include "conversion/FigureRequest.h"
#include "conversion/OutputNames.h"
#include "conversion/RunSummary.h"
#include "conversion/SolarRadiation.h"
#include "conversion/StationDetails.h"
#include "dialogs/MessageBox.h"
#include "dialogs/ShownPath.h"
#include "platform/FileSystem.h"
#include "ui/Application.h"
#include "ui/ClickableLineEdit.h"
#include "ui/OpenFileDialog.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <optional>
#include <string>

namespace ui {

namespace {

const QString kPrompt = QStringLiteral("Click Here -input the BOM solar exposure file ");
const QString kInputHelp =
    QStringLiteral("Click, or press Return, Space, F4, Alt+Down or Ctrl+O, to choose the solar exposure "
                   "file; or type its path. A file can also be dropped on the window.");

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QPoint topLeft) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(topLeft);
    label->adjustSize();
    return label;
}

template <typename Control>
Control* addControl(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// The folder an input's outputs go to, separator included; empty (the working directory) when it has none.
QString folderOf(const QString& path) {
    return QString::fromStdString(conversion::outputFolderOf(path.toStdString()));
}

// The one local file a drag carries; none for several files, a folder, or anything that is no file.
std::optional<QString> droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || path.endsWith(u'/') || QFileInfo(path).isDir()) return std::nullopt;
    return path;
}

// Left of "Show Chart", below the output row, clear of the window's edges.
constexpr QRect kDoubtArea(15, 127, 360, 46);

// text as label shows it within its size: whole when it fits, else cut at a word and ended by "…" (the
// tooltip has it whole).
QString fitted(const QLabel& label, const QString& text) {
    const QFontMetrics metrics(label.font());
    const auto fits = [&](const QString& shown) {
        return metrics.boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, shown).height() <=
               label.height();
    };
    if (fits(text)) return text;
    QString shown = text;
    while (shown.contains(u' ') && !fits(shown + u'\u2026'))
        shown.truncate(shown.lastIndexOf(u' '));
    return shown + u'\u2026';
}

// The second row, below the designed window: the reference and the place it needs.
constexpr int kReferenceRowTop = 186;
constexpr int kWindowHeight = 215;

const QString kMonthlyReference = QStringLiteral("the monthly reference");
const QString kClearSkyReference = QStringLiteral("the clear-sky reference");
// Every doubt of a monthly run ends with this advice; the notice's action follows it.
const QString kClearSkyAdvice = QStringLiteral("The clear-sky reference reads this file better.");

// A latitude as a person writes it: "-31.93", "80".
QString degreesText(double value) {
    return QString::number(value, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// "PERTH AIRPORT (009021)", as far as the plan knows the station.
QString stationText(const conversion::StationDetails& station) {
    QString text = QString::fromStdString(station.name);
    if (!station.number.empty())
        text += (text.isEmpty() ? QStringLiteral("station %1") : QStringLiteral(" (%1)"))
                    .arg(QString::fromStdString(station.number));
    return text;
}

QString placeText(const conversion::solar::Site& site) {
    return QStringLiteral("%1\u00B0 %2, %3 m")
        .arg(degreesText(std::abs(site.latitude)),
             site.latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             QString::number(site.elevation, 'f', 0));
}

// The Replace question's third answer: the pair's name after the input's stem, "{stem}-<name>".
std::string ownNameOf(const conversion::InputPlan& plan) {
    const std::string& path = plan.outputs.cloudCover;
    return conversion::stemOf(plan.input) + "-" + path.substr(platform::os::folderWithSeparator(path).size());
}

// A number typed in a place field, checked as the converter checks its options; the message when it is
// none.
std::optional<double> typedNumber(const QLineEdit& field, const QString& what, double lowest, double highest,
                                  QString& error) {
    const QString text = field.text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = conversion::decimalOf(text.toStdString());
    if (value && *value >= lowest && *value <= highest) return value;
    error = QStringLiteral("The %1 needs a number from %2 to %3, not '%4'.")
                .arg(what, QString::number(lowest), QString::number(highest), text);
    return std::nullopt;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Solar Exposure to Cloud Cover"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // The layout is drawn at fixed places; a larger window would only add empty space, a smaller one cut
    // off the Run button.
    setFixedSize(617, kWindowHeight);
    setAcceptDrops(true);

    // Created in the order the focus chain should start from; the labels take no focus.
    addLabels();
    addControls();
    addReferenceRow();
    orderFocus();
    m_openDialog = new OpenFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    connectControls();
    nameControls();
    // The window opens with the input field's focus, as designed, though the chain now passes the
    // reference's row before it.
    m_inputPath->setFocus();
}

void MainWindow::addLabels() {
    m_inputLabel = addLabel(this, "Label2", QStringLiteral("Name of solar exposure file"), {15, 61});
    m_inputLabel->setBackgroundRole(QPalette::Button);
    m_inputLabel->setAutoFillBackground(true);
    m_outputLabel = addLabel(this, "Label3", QStringLiteral("Name of Cloud cover file"), {179, 104});
    m_title = addLabel(
        this, "Label4",
        QStringLiteral("This Routine is used to convert a BOM solar exposure file to a cloud cover file"),
        {15, 8});
    m_title->setFont(QFont(QString::fromLatin1(kFontFamily), 12, QFont::Bold));
    m_title->adjustSize();
    m_completed = addLabel(this, "Lfinish", QStringLiteral("Run Completed"), {471, 136});
    m_completed->hide();
    // The free corner left of "Show Chart" holds the sentence, a little smaller than the designed texts, in
    // up to three lines.
    m_doubt = addLabel(this, "Ldoubt", QString(), {15, 127});
    m_doubt->setGeometry(kDoubtArea);
    m_doubt->setWordWrap(true);
    m_doubt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_doubt->setFont(QFont(QString::fromLatin1(kFontFamily), kFontPointSize - 1));
    m_doubt->hide();
}

void MainWindow::addControls() {
    m_chartButton = addControl<QPushButton>(this, "Bchart", QStringLiteral("Show Chart"), {383, 131, 80, 25});
    m_chartButton->hide();
    // The input field's hint comes here, in the designed order of the window's children.
    m_inputHint = addLabel(this, "Label1", QStringLiteral("must be .csv"), {520, 57});

    m_runButton = addControl<QPushButton>(this, "Brun", QStringLiteral("Run Routine"), {479, 95, 75, 25});
    m_runButton->setEnabled(false);
    // Enter runs the button while it has the focus, but it never becomes the window's default button,
    // so Enter in an edit field starts nothing.
    m_runButton->setAutoDefault(true);
    m_inputPath = addControl<ClickableLineEdit>(this, "Efolder", kPrompt, {179, 54, 318, 23});
    m_inputPath->setToolTip(kInputHelp);
    m_inputPath->setHint(kPrompt);
    m_inputPath->setAccessibleDescription(kInputHelp);
    m_outputName = addControl<QLineEdit>(this, "Etsfile", QString::fromLatin1(conversion::kDefaultOutputName),
                                         {330, 96, 141, 23});
    m_outputFolder = addControl<QLineEdit>(this, "Edirto", QStringLiteral("Edirto"), {208, 144, 243, 23});
    m_outputFolder->hide();
    // A file dropped anywhere, the fields included, is taken by the window as a chosen input file, never
    // pasted into a field as text.
    m_inputPath->setAcceptDrops(false);
    m_outputName->setAcceptDrops(false);
}

void MainWindow::addReferenceRow() {
    // Below "Show Chart", beside the notice whose advice it follows.
    m_useClearSky =
        addControl<QPushButton>(this, "Buseclearsky", QStringLiteral("Use Clear Sky"), {383, 158, 88, 23});
    m_useClearSky->hide();
    m_referenceLabel = addLabel(this, "Lreference", QStringLiteral("&Reference"), {15, kReferenceRowTop + 4});
    m_reference = new QComboBox(this);
    m_reference->setObjectName(QStringLiteral("Creference"));
    m_reference->addItems({QStringLiteral("Monthly (as designed)"), QStringLiteral("Clear sky (FAO-56)")});
    m_reference->setGeometry(80, kReferenceRowTop, 150, 23);
    m_latitudeLabel = addLabel(this, "Llatitude", QStringLiteral("&Latitude"), {250, kReferenceRowTop + 4});
    m_latitude = addControl<QLineEdit>(this, "Elatitude", QString(), {305, kReferenceRowTop, 90, 23});
    m_heightLabel = addLabel(this, "Lheight", QStringLiteral("&Height (m)"), {410, kReferenceRowTop + 4});
    m_height = addControl<QLineEdit>(this, "Eheight", QString(), {479, kReferenceRowTop, 75, 23});
    for (QLineEdit* field : {m_latitude, m_height})
        field->setAcceptDrops(false);
    showKnownPlace({});
}

void MainWindow::orderFocus() {
    // Tab from the output name reaches "Run Routine" before "Show Chart", so the keys that chose a new
    // file run it instead of opening the previous run's chart. The notice's action and the reference's row
    // come after "Show Chart", before the chain starts again at the input field.
    setTabOrder(m_runButton, m_chartButton);
    setTabOrder(m_chartButton, m_useClearSky);
    setTabOrder(m_useClearSky, m_reference);
    setTabOrder(m_reference, m_latitude);
    setTabOrder(m_latitude, m_height);
    setTabOrder(m_height, m_inputPath);
    setTabOrder(m_inputPath, m_outputName);
    setTabOrder(m_outputName, m_outputFolder);
}

void MainWindow::connectControls() {
    connect(m_runButton, &QPushButton::clicked, this, [this] { dispatch([this] { run(); }); });
    connect(m_chartButton, &QPushButton::clicked, this, [this] { dispatch([this] { showChart(); }); });
    connect(m_inputPath, &ClickableLineEdit::clicked, this,
            [this] { dispatch([this] { chooseInputFile(); }); });
    connect(m_inputPath, &QLineEdit::textChanged, this,
            [this](const QString& path) { dispatch([this, &path] { inputPathChanged(path); }); });
    connect(m_useClearSky, &QPushButton::clicked, this, [this] { dispatch([this] { useClearSky(); }); });
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, [this] { dispatch([this] { chooseInputFile(); }); });
}

void MainWindow::nameControls() {
    // The designed labels name their fields to screen readers.
    m_inputLabel->setBuddy(m_inputPath);
    m_outputLabel->setBuddy(m_outputName);
    m_inputPath->setAccessibleName(m_inputLabel->text());
    m_outputName->setAccessibleName(m_outputLabel->text());
    m_outputName->setAccessibleDescription(
        QStringLiteral("The cloud cover file is written under this name beside the solar exposure file, and "
                       "the combined file under the same name after \"All\"."));
    m_inputHint->setAccessibleName(m_inputHint->text());
    m_inputHint->setAccessibleDescription(
        QStringLiteral("A .zip archive as the Bureau hands it out is taken too."));
    m_title->setAccessibleName(m_title->text());
    m_runButton->setAccessibleName(m_runButton->text());
    m_runButton->setAccessibleDescription(
        QStringLiteral("Converts the solar exposure file into the cloud cover file and the combined file."));
    m_chartButton->setAccessibleName(m_chartButton->text());
    m_chartButton->setAccessibleDescription(
        QStringLiteral("Opens the chart of the latest completed run in a window of its own."));
    m_completed->setAccessibleName(m_completed->text());
    m_doubt->setAccessibleName(QStringLiteral("Doubtful results"));
    m_outputFolder->setAccessibleName(QStringLiteral("Folder of the output files"));
    m_referenceLabel->setBuddy(m_reference);
    m_latitudeLabel->setBuddy(m_latitude);
    m_heightLabel->setBuddy(m_height);
    m_reference->setAccessibleName(QStringLiteral("Reference"));
    m_reference->setAccessibleDescription(
        QStringLiteral("What a day's exposure is divided by: its month's reference from the file's high "
                       "values, as designed, or the day's clear-sky exposure at the station, which needs its "
                       "latitude."));
    m_reference->setToolTip(m_reference->accessibleDescription());
    m_latitude->setAccessibleName(QStringLiteral("Latitude"));
    m_height->setAccessibleName(QStringLiteral("Height (m)"));
    m_useClearSky->setAccessibleName(m_useClearSky->text());
    m_useClearSky->setAccessibleDescription(
        QStringLiteral("Chooses the clear-sky reference and runs the file again with it."));
    m_useClearSky->setToolTip(m_useClearSky->accessibleDescription());
}

void MainWindow::showKnownPlace(const QString& path) {
    std::optional<conversion::InputPlan> plan;
    if (!path.isEmpty() && platform::fileExists(path.toStdString())) {
        try {
            plan = conversion::planInput(path.toStdString());
        } catch (const std::exception&) {
            plan.reset(); // the run says what is wrong with it
        }
    }
    const std::optional<conversion::solar::Site> site = plan ? plan->site : std::nullopt;
    const QString from = !site ? QString()
                         : plan->placeSources.latitude == conversion::PlaceSource::Note
                             ? QStringLiteral("from the download's note")
                             : QStringLiteral("from the table of stations");
    m_latitude->setPlaceholderText(site ? degreesText(site->latitude) : QStringLiteral("e.g. -31.93"));
    m_height->setPlaceholderText(site ? QString::number(site->elevation, 'g', 6) : QStringLiteral("0"));
    const QString latitudeHelp =
        site ? QStringLiteral("The station's latitude in decimal degrees, south negative: %1 %2; type "
                              "another to use it instead.")
                   .arg(degreesText(site->latitude), from)
             : QStringLiteral("The station's latitude in decimal degrees, south negative. Neither a note nor "
                              "the table of stations gives it for this file: type it for the clear-sky "
                              "reference.");
    m_latitude->setToolTip(latitudeHelp);
    m_latitude->setAccessibleDescription(latitudeHelp);
    const QString heightHelp =
        QStringLiteral("The station's height above sea level in metres (empty: %1).")
            .arg(site ? QString::number(site->elevation, 'g', 6) + u' ' + from : QStringLiteral("sea level"));
    m_height->setToolTip(heightHelp);
    m_height->setAccessibleDescription(heightHelp);
}

std::optional<conversion::InputPlan> MainWindow::planOf(const QString& input, const std::string& name) {
    conversion::PlanRequest request{.name = name, .clearSky = m_reference->currentIndex() == 1};
    QString error;
    request.latitude = typedNumber(*m_latitude, QStringLiteral("latitude"), -90, 90, error);
    request.elevation = typedNumber(*m_height, QStringLiteral("height"), -500, 9000, error);
    if (!error.isEmpty()) {
        dialogs::MessageBox::show(this, QMessageBox::Warning, error);
        return std::nullopt;
    }
    // The engine takes either form; given the shown one, its messages name files as the window does.
    conversion::InputPlan plan = conversion::planInput(dialogs::shownPath(input).toStdString(), request);
    // An input that is not there is reported by the run, as it always was.
    if (m_reference->currentIndex() != 1 || !plan.inputKey) return plan;
    if (!plan.site) {
        QString station = stationText(plan.station);
        if (const std::string number = conversion::bureauNumber(plan.dataStation);
            station.isEmpty() && !number.empty())
            station = QStringLiteral("station %1").arg(QString::fromStdString(number));
        dialogs::MessageBox::show(
            this, QMessageBox::Warning,
            QStringLiteral("The clear-sky reference needs the station's latitude, and neither a note beside "
                           "the file nor the table of stations gives it%1. Type it under Latitude.")
                .arg(station.isEmpty() ? QString() : QStringLiteral(" for ") + station));
        m_latitude->setFocus();
        return std::nullopt;
    }
    if (!conversion::solar::sunRisesEveryDay(plan.site->latitude)) {
        dialogs::MessageBox::show(this, QMessageBox::Warning,
                                  QStringLiteral("The clear-sky reference cannot be used at latitude %1: the "
                                                 "sun does not rise there on some days of the year. Use the "
                                                 "monthly reference.")
                                      .arg(degreesText(plan.site->latitude)));
        return std::nullopt;
    }
    return plan;
}

void MainWindow::chooseInputPath(const QString& path) {
    m_openDialog->setFileName(path);
    m_inputPath->setText(dialogs::shownPath(path));
    m_runButton->setEnabled(true);
}

void MainWindow::chooseInputFile() {
    const QString current = m_inputPath->text();
    // A typed path is where the dialog starts; the prompt is no path.
    if (current != kPrompt && !current.isEmpty()) m_openDialog->setFileName(dialogs::typedPath(current));
    if (!m_openDialog->execute()) return;
    chooseInputPath(m_openDialog->fileName());
    // Whichever control opened the dialog (Ctrl+O works anywhere), the keys that follow a choice are the
    // same: Tab, Tab reach "Run Routine".
    m_inputPath->setFocus();
}

void MainWindow::run() {
    // Whatever an earlier run reported, it does not speak for this one.
    m_completed->hide();
    m_doubt->hide();
    m_useClearSky->hide();
    const QString input = dialogs::typedPath(m_inputPath->text());
    // The outputs belong beside the input that is run, whether its path was chosen or typed.
    m_outputFolder->setText(folderOf(input)); // the designed hidden field keeps the folder, as it always has
    std::optional<conversion::InputPlan> plan = planOf(input, m_outputName->text().toStdString());
    if (!plan) return;
    std::optional<conversion::ConvertedInput> converted = convertAsked(input, plan);
    if (!converted) return;
    rememberOutputs(*plan, converted->source.station);
    m_lastResults = std::move(converted->results);
    m_lastInput = input;
    m_lastLabel = QString::fromStdString(converted->source.displayName);
    // The station with its number, as the converter's plot names it.
    m_lastStation = converted->source.station.name.empty()
                        ? QString()
                        : QString::fromStdString(conversion::figureSubject(converted->source.displayName,
                                                                           converted->source.station));
    m_lastSite = plan->site;
    showCompleted(*plan);
    if (m_chart) m_chart->setResults(m_lastResults, m_lastInput, m_lastStation, m_lastLabel, m_lastSite);
}

std::optional<conversion::ConvertedInput>
MainWindow::convertAsked(const QString& input, std::optional<conversion::InputPlan>& plan) {
    for (;;) {
        ReplaceAnswer answer = ReplaceAnswer::Replace;
        std::optional<conversion::ConvertedInput> converted;
        try {
            converted = conversion::convertInput(*plan, {.mayWrite = [&] {
                answer = mayReplaceOutputs(*plan);
                return answer == ReplaceAnswer::Replace;
            }});
        } catch (const conversion::MissingInputError&) {
            showNotFound();
            return std::nullopt;
        } catch (const platform::FileCreateError& error) {
            // No right to write there: what stands in the way, and where the window can write instead.
            throw platform::FileCreateError(
                error.what() + conversion::deniedOutputAdvice(
                                   error.systemError(), {plan->outputs.cloudCover, plan->outputs.combined},
                                   ": copy the input there and choose it"),
                error.systemError());
        }
        if (converted || answer != ReplaceAnswer::OwnName) return converted;
        // The third answer: this input's pair under a name of its own, asked about in turn if that is taken.
        plan = planOf(input, ownNameOf(*plan));
        if (!plan) return std::nullopt;
    }
}

void MainWindow::showCompleted(const conversion::InputPlan& plan) {
    m_completed->show();
    const bool clearSky = plan.reference.clearSky.has_value();
    const QString doubt = QString::fromStdString(conversion::doubtAbout(m_lastResults, !clearSky));
    // A notice that advises the clear sky offers it.
    const bool advisesClearSky = !clearSky && doubt.endsWith(kClearSkyAdvice);
    m_doubt->setText(fitted(*m_doubt, QStringLiteral("\u26A0 ") + doubt));
    m_doubt->setToolTip(doubt);
    // What {stem} made is nowhere else to be seen, nor which reference the files were divided by.
    const QString reference =
        clearSky ? QStringLiteral("%1 at %2").arg(kClearSkyReference, placeText(*plan.reference.clearSky))
                 : kMonthlyReference;
    m_completed->setToolTip(QStringLiteral("Wrote %1 and %2 against %3")
                                .arg(dialogs::shownPath(QString::fromStdString(plan.outputs.cloudCover)),
                                     dialogs::shownPath(QString::fromStdString(plan.outputs.combined)),
                                     reference) +
                            (doubt.isEmpty() ? QString() : QStringLiteral("\n\n") + doubt));
    m_doubt->setVisible(!doubt.isEmpty());
    m_useClearSky->setVisible(advisesClearSky);
    m_chartButton->show();
    describeDoubt(doubt);
}

void MainWindow::useClearSky() {
    m_reference->setCurrentIndex(1);
    m_useClearSky->hide();
    run();
}

void MainWindow::describeDoubt(const QString& doubt) {
    // A screen reader hears the reason in sentences, not the glyph.
    const QString reason =
        doubt.isEmpty() ? QString() : QStringLiteral("Doubt the fractions of this run. ") + doubt;
    m_doubt->setAccessibleDescription(reason);
    m_completed->setAccessibleDescription(reason);
}

void MainWindow::showNotFound() {
    dialogs::MessageBox::show(this, QMessageBox::NoIcon,
                              QStringLiteral("The solar data file was not found,Attention!"));
}

namespace {

// The input's key as planned, or as it is now if it has come since.
platform::FileKey inputKeyOf(const conversion::InputPlan& plan) {
    return plan.inputKey ? *plan.inputKey : platform::fileKeyOf(plan.input);
}

// The same file, with the same size and modification time, as when this window wrote it: not another
// input's results that a converter or another window wrote to the same path meanwhile.
bool isUnchangedSince(const std::string& path, const platform::os::FileStatus& written) {
    platform::os::FileStatus now;
    return platform::os::statusOf(path, now) && now.identity == written.identity &&
           now.size == written.size && now.modified == written.modified;
}

} // namespace

QStringList MainWindow::outputsToAskAbout(const conversion::InputPlan& plan, QString& holds) const {
    const platform::FileKey source = inputKeyOf(plan);
    QStringList foreign;
    for (const std::string& output : {plan.outputs.cloudCover, plan.outputs.combined}) {
        // Nothing can replace a folder, a pipe or a device: the run refuses it with its reason, unasked.
        platform::os::FileStatus status;
        if (!platform::os::statusOf(output, status) || status.kind != platform::os::FileKind::Regular)
            continue;
        const platform::FileKey existing = platform::fileKeyOf(output);
        // The input itself is refused by the run, which says so; asking first would suggest otherwise.
        if (existing == source) continue;
        const auto written = m_written.find(existing);
        const bool ours = written != m_written.end() && isUnchangedSince(output, written->second.status);
        if (ours && written->second.source == source) continue;
        foreign << QString::fromStdString(output);
        if (ours && holds.isEmpty())
            holds = written->second.station.isEmpty()
                        ? QStringLiteral(" They hold another file's results against %1.")
                              .arg(written->second.reference)
                        : QStringLiteral(" They hold the results of %1 against %2.")
                              .arg(written->second.station, written->second.reference);
    }
    return foreign;
}

MainWindow::ReplaceAnswer MainWindow::mayReplaceOutputs(const conversion::InputPlan& plan) {
    QString holds; // what this window wrote there, when it was another input's results
    const QStringList foreign = outputsToAskAbout(plan, holds);
    if (foreign.isEmpty()) return ReplaceAnswer::Replace;
    QString text =
        foreign.size() == 1
            ? QStringLiteral("The file \"%1\" already exists. Replace it?")
                  .arg(dialogs::shownPath(foreign.constFirst()))
            : QStringLiteral("The files \"%1\" and \"%2\" already exist. Replace them?")
                  .arg(dialogs::shownPath(foreign.constFirst()), dialogs::shownPath(foreign.constLast()));
    if (!holds.isEmpty()) {
        if (foreign.size() == 1) holds.replace(QStringLiteral(" They hold"), QStringLiteral(" It holds"));
        text.insert(text.lastIndexOf(QStringLiteral(" Replace")), holds);
    }
    const std::string own = ownNameOf(plan);
    text += QStringLiteral("\n\nOr write this file's results as \"%1\" and \"%2\" instead.")
                .arg(QString::fromStdString(own), QString::fromStdString(conversion::combinedName(own)));
    // Alt+R, Alt+W and the box's own Alt+C.
    switch (dialogs::MessageBox::choose(this, text, QStringLiteral("&Replace"),
                                        QStringLiteral("&Write as New"))) {
    case QMessageBox::Yes:
        return ReplaceAnswer::Replace;
    case QMessageBox::No:
        return ReplaceAnswer::OwnName;
    default:
        return ReplaceAnswer::Cancel;
    }
}

void MainWindow::rememberOutputs(const conversion::InputPlan& plan,
                                 const conversion::StationDetails& station) {
    const platform::FileKey source = inputKeyOf(plan);
    const QString reference = plan.reference.clearSky ? kClearSkyReference : kMonthlyReference;
    for (const std::string& output : {plan.outputs.cloudCover, plan.outputs.combined}) {
        platform::os::FileStatus status;
        if (platform::os::statusOf(output, status))
            m_written.insert_or_assign(platform::fileKeyOf(output),
                                       WrittenFile{source, status, stationText(station), reference});
    }
}

void MainWindow::showChart() {
    if (!m_chart) {
        // A window of its own, which outlives neither the main window nor its own closing.
        m_chart = new chart::ChartWindow(nullptr);
        m_chart->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the main window still ends the program.
        m_chart->setAttribute(Qt::WA_QuitOnClose, false);
        connect(this, &QObject::destroyed, m_chart.data(), &QObject::deleteLater);
        m_chart->setErrorHandler([](QWidget* parent, const QString& message) {
            dialogs::MessageBox::show(parent, QMessageBox::Critical, message);
        });
        m_chart->setResults(m_lastResults, m_lastInput, m_lastStation, m_lastLabel, m_lastSite);
    }
    m_chart->show();
    m_chart->raise();
    m_chart->activateWindow();
}

void MainWindow::inputPathChanged(const QString& text) {
    const QString path = dialogs::typedPath(text);
    // "Run Completed" and its notice speak of the input that was run, not of this one.
    m_completed->hide();
    m_doubt->hide();
    m_outputFolder->setText(folderOf(path));
    m_useClearSky->hide();
    showKnownPlace(path);
    // A long path shows its end, where the file's name is (setText() leaves the cursor there); the whole
    // of it is in the tooltip.
    m_inputPath->setToolTip(path.isEmpty() ? kInputHelp
                                           : QStringLiteral("<p style='white-space:pre'>%1</p><p>%2</p>")
                                                 .arg(dialogs::shownPath(path).toHtmlEscaped(), kInputHelp));
    if (!m_runButton->isEnabled() && platform::fileExists(path.toStdString())) m_runButton->setEnabled(true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFile(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFile(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    dispatch([this, &path] { chooseInputPath(*path); });
}

} // namespace ui
