#include "chart/ChartWindow.h"

#include "conversion/OutputNames.h"
#include "conversion/StationDetails.h"
#include "dialogs/FigureSizeDialog.h"
#include "dialogs/FileDialog.h"
#include "dialogs/ShownPath.h"

#include <qcustomplot.h>

#include <QAccessibleWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace chart {
namespace {

constexpr double kSecondsPerDay = 86400.0;

void warn(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save As"), message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // A screen reader announces the box with its message.
    box.setAccessibleDescription(message);
    box.exec();
}

const QStringList kSaveFilters =
    kCanWriteSvg ? QStringList{QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)"),
                               QStringLiteral("PDF document (*.pdf)")}
                 : QStringList{QStringLiteral("PNG image (*.png)"), QStringLiteral("PDF document (*.pdf)")};

// "PNG image (*.png)" gives "png".
QString extensionOf(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)"));
    return pattern.match(filter).captured(1);
}

// A name typed without an extension means the format the dialog shows as selected.
QString withExtension(const QString& path, const QString& filter) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + u'.' + extensionOf(filter.isEmpty() ? kSaveFilters.constFirst() : filter);
}

// The figure is announced as a chart rather than as a bare widget.
QAccessibleInterface* figureInterface(const QString& className, QObject* object) {
    if (className == u"QCustomPlot" && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    return nullptr;
}

} // namespace

ChartWindow::ChartWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_plot(new QCustomPlot(this)), m_reference(new QComboBox(this)),
      m_latitude(new QLineEdit(this)), m_elevation(new QLineEdit(this)),
      m_saveAs(new QPushButton(QStringLiteral("Save As…"), this)), m_frame(new QFrame(this)),
      m_errorHandler(warn) {
    setObjectName(QStringLiteral("ChartWindow"));
    static const bool figureAnnounced = (QAccessible::installFactory(figureInterface), true);
    (void)figureAnnounced;
    describeControls();
    setWindowTitle(QStringLiteral("Chart"));
    connectControls();
    layOutControls();
    setResults({}, {});
}

void ChartWindow::describeControls() {
    m_plot->setObjectName(QStringLiteral("ChartPlot"));
    m_frame->setObjectName(QStringLiteral("ChartFrame"));
    showFocus(false);
    m_saveAs->setObjectName(QStringLiteral("ChartSaveAs"));
    m_reference->setObjectName(QStringLiteral("ChartReference"));
    m_reference->addItems(
        {QStringLiteral("Monthly reference"), QStringLiteral("Clear-sky reference (FAO-56)")});
    m_reference->setToolTip(
        QStringLiteral("What each day's exposure is divided by: its month's reference from "
                       "the record's high days, or the day's clear-sky exposure at the "
                       "station. Only the chart changes; no file is written."));
    m_latitude->setObjectName(QStringLiteral("ChartLatitude"));
    m_latitude->setPlaceholderText(QStringLiteral("e.g. -31.93"));
    m_latitude->setToolTip(
        QStringLiteral("The station's latitude in decimal degrees, south negative, for the "
                       "clear-sky reference"));
    m_elevation->setObjectName(QStringLiteral("ChartElevation"));
    m_elevation->setPlaceholderText(QStringLiteral("0"));
    m_elevation->setToolTip(
        QStringLiteral("The station's height above sea level in metres (none: sea level)"));
    for (QLineEdit* field : {m_latitude, m_elevation})
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-000.0000")) + 16);
}

void ChartWindow::connectControls() {
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Dragging a long series redraws at full quality only when the mouse lets go.
    m_plot->setNoAntialiasingOnDrag(true);
    // The figure fits itself to the window's size as a file is fitted to its own.
    connect(m_plot, &QCustomPlot::beforeReplot, this,
            [this] { fitFigure(*m_plot, m_plot->viewport().size()); });
    m_plot->setMouseTracking(true);
    connect(m_plot, &QCustomPlot::mouseMove, this, &ChartWindow::showToolTip);
    connect(m_saveAs, &QPushButton::clicked, this, &ChartWindow::saveAs);
    // The usual keys of a document window.
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, &ChartWindow::saveAs);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &ChartWindow::resetZoom);
    m_plot->installEventFilter(this);
    // Tab reaches the figure too, so that a screen reader reads out what it shows.
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_saveAs->setAccessibleDescription(kCanWriteSvg
                                           ? QStringLiteral("Saves the chart as a PNG, SVG or PDF file.")
                                           : QStringLiteral("Saves the chart as a PNG or PDF file."));
    setTabOrder(m_plot, m_reference);
    setTabOrder(m_reference, m_latitude);
    setTabOrder(m_latitude, m_elevation);
    setTabOrder(m_elevation, m_saveAs);
    connect(m_reference, &QComboBox::activated, this, [this](int index) { showReference(index == 1); });
    // A place typed while the clear sky is shown is where it is drawn for.
    for (QLineEdit* field : {m_latitude, m_elevation})
        connect(field, &QLineEdit::editingFinished, this, [this] {
            if (m_reference->currentIndex() == 1) showReference(true);
        });
}

void ChartWindow::layOutControls() {
    auto* buttons = new QHBoxLayout;
    auto* latitudeLabel = new QLabel(QStringLiteral("&Latitude (\u00b0):"), this);
    latitudeLabel->setBuddy(m_latitude);
    auto* elevationLabel = new QLabel(QStringLiteral("&Height (m):"), this);
    elevationLabel->setBuddy(m_elevation);
    auto* referenceLabel = new QLabel(QStringLiteral("&Fractions against:"), this);
    referenceLabel->setBuddy(m_reference);
    buttons->addWidget(referenceLabel);
    buttons->addWidget(m_reference);
    buttons->addSpacing(12);
    buttons->addWidget(latitudeLabel);
    buttons->addWidget(m_latitude);
    buttons->addWidget(elevationLabel);
    buttons->addWidget(m_elevation);
    buttons->addStretch();
    buttons->addWidget(m_saveAs);
    // The frame around the figure shows when the figure has the keyboard's focus.
    auto* framed = new QVBoxLayout(m_frame);
    framed->setContentsMargins(2, 2, 2, 2);
    framed->addWidget(m_plot);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addLayout(buttons);
    // The figure's own size where the screen has room for it, else as much of the screen as leaves the
    // window's frame and the desktop's panels visible.
    QSize size(1200, 860);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

void ChartWindow::setResults(const conversion::RunResults& results, const QString& inputPath,
                             const QString& stationName, const QString& label,
                             const std::optional<conversion::solar::Site>& site) {
    m_inputPath = inputPath;
    m_results = results;
    m_stationName = stationName.toStdString();
    m_latitude->setText(site ? QString::number(site->latitude, 'g', 10) : QString());
    m_elevation->setText(site ? QString::number(site->elevation, 'g', 10) : QString());
    // The run's own reference first.
    m_reference->setCurrentIndex(results.days.basis().clearSky ? 1 : 0);
    m_title = inputPath.isEmpty() ? QStringLiteral("No run yet")
                                  : figureTitle(label.isEmpty() ? inputPath : label, stationName);
    m_subject =
        inputPath.isEmpty() ? m_title : figureSubject(label.isEmpty() ? inputPath : label, stationName);
    setWindowTitle(QStringLiteral("Chart \u2013 ") + m_title);
    draw();
}

std::optional<conversion::solar::Site> ChartWindow::typedSite() const {
    const std::optional<double> latitude = conversion::decimalOf(m_latitude->text().toStdString());
    if (!latitude) return std::nullopt;
    return conversion::siteOf({}, latitude, conversion::decimalOf(m_elevation->text().toStdString()));
}

void ChartWindow::showReference(bool clearSky) {
    if (clearSky && !typedSite()) {
        m_reference->setCurrentIndex(m_data.clearSkyReference ? 1 : 0);
        if (m_errorHandler)
            m_errorHandler(this,
                           QStringLiteral("The clear-sky reference needs the station's latitude: type it "
                                          "in decimal degrees, south negative (for example -31.93), "
                                          "beside \"Latitude\"; the height is optional."));
        return;
    }
    m_reference->setCurrentIndex(clearSky ? 1 : 0);
    draw();
}

void ChartWindow::draw() {
    const std::optional<conversion::solar::Site> site = typedSite();
    const bool clearSky = m_reference->currentIndex() == 1 && site;
    const std::optional<conversion::solar::Site>& runSite = m_results.days.basis().clearSky;
    const bool asRun =
        clearSky ? runSite && runSite->latitude == site->latitude && runSite->elevation == site->elevation
                 : !runSite;
    m_data =
        asRun ? buildChartData(m_results, site)
              : buildChartData(conversion::againstReference(m_results, clearSky ? site : std::nullopt), site);
    m_parts = buildFigure(*m_plot, m_data, m_subject);
    m_plot->setAccessibleName(QStringLiteral("Chart of ") + m_title);
    m_plot->setAccessibleDescription(QString::fromStdString(figureDescription(m_data, m_stationName)));
    m_periodStart = m_parts.daily->axis(QCPAxis::atBottom)->range().lower;
    m_periodEnd = m_parts.daily->axis(QCPAxis::atBottom)->range().upper;
    connect(m_parts.daily->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChartWindow::keepTimeRangeInside);
    m_plot->replot();
}

void ChartWindow::keepTimeRangeInside(const QCPRange& range) {
    if (m_data.days.empty()) return;
    // Up to a month of margin around the data, and never less than a week in view.
    const double lowest = m_data.days.front().time - 30 * kSecondsPerDay;
    const double highest = m_data.days.back().time + 30 * kSecondsPerDay;
    const double size = std::clamp(range.size(), 7 * kSecondsPerDay, highest - lowest);
    double lower = std::clamp(range.lower, lowest, highest - size);
    if (lower == range.lower && size == range.size()) return;
    m_parts.daily->axis(QCPAxis::atBottom)->setRange(lower, lower + size);
}

void ChartWindow::resetZoom() {
    m_parts.daily->axis(QCPAxis::atBottom)->setRange(m_periodStart, m_periodEnd);
    m_plot->replot();
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_plot && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        showFocus(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void ChartWindow::showFocus(bool focused) {
    // The same width either way, so the figure keeps its size.
    m_frame->setStyleSheet(focused
                               ? QStringLiteral("QFrame#ChartFrame { border: 2px solid palette(highlight); }")
                               : QStringLiteral("QFrame#ChartFrame { border: 2px solid transparent; }"));
}

QString ChartWindow::toolTipAt(const QPoint& pos) const {
    if (m_data.days.empty() || !m_parts.daily->rect().contains(pos)) return {};
    const double key = m_parts.daily->axis(QCPAxis::atBottom)->pixelToCoord(pos.x());
    const auto later = std::lower_bound(m_data.days.begin(), m_data.days.end(), key,
                                        [](const ChartDay& day, double time) { return day.time < time; });
    auto nearest = later;
    if (later == m_data.days.end() ||
        (later != m_data.days.begin() && key - (later - 1)->time < later->time - key))
        nearest = later - 1;
    // Half a day either way counts as under the pointer; inside a gap in the record there is no day.
    if (std::abs(nearest->time - key) > kSecondsPerDay / 2) return {};
    QString text = QStringLiteral("%1-%2-%3\nExposure: %4 MJ/m²\nFraction: %5")
                       .arg(nearest->year, 4, 10, QLatin1Char('0'))
                       .arg(nearest->month, 2, 10, QLatin1Char('0'))
                       .arg(nearest->day, 2, 10, QLatin1Char('0'))
                       .arg(nearest->exposure, 0, 'f', 3)
                       .arg(nearest->fraction, 0, 'f', 3);
    if (nearest->filled) text += QStringLiteral("\nGap day, filled");
    if (nearest->capped) text += QStringLiteral("\nCapped at 1");
    if (nearest->suspicion != conversion::Suspicion::None)
        text += QStringLiteral("\nSuspect: ") +
                QString::fromLatin1(conversion::suspicionText(nearest->suspicion));
    return text;
}

void ChartWindow::showToolTip(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QString text = toolTipAt(pos);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(m_plot->mapToGlobal(pos), text, m_plot);
}

QString ChartWindow::saveTo(const QString& path) {
    return exportFigure(*m_plot, path, m_format);
}

void ChartWindow::saveAs() {
    // Beside the input, named after it, as the converter's "{stem}" names its outputs.
    const QString suggested = dialogs::shownPath(
        m_inputPath.isEmpty()
            ? QStringLiteral("chart.png")
            : QFileInfo(m_inputPath)
                  .absoluteDir()
                  .filePath(QString::fromStdString(conversion::stemOf(m_inputPath.toStdString())) + ".png"));
    const auto prepare = [&suggested](QFileDialog& dialog) {
        // The dialog adds the extension itself too, so that its question before replacing a file names the
        // file that will be written.
        dialog.setDefaultSuffix(extensionOf(kSaveFilters.constFirst()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) { dialog.setDefaultSuffix(extensionOf(filter)); });
        const QFileInfo offered(suggested);
        dialog.setDirectory(offered.absolutePath());
        dialog.selectFile(offered.fileName());
    };
    const std::optional<dialogs::FileDialog::Answer> answer =
        dialogs::FileDialog::ask(this, {.title = QStringLiteral("Save Chart"),
                                        .save = true,
                                        .filters = kSaveFilters,
                                        .offered = suggested,
                                        .prepare = prepare});
    if (!answer) return;
    const std::optional<FigureFormat> format = askFormat();
    if (!format) return;
    // Its errors name the file as the desktop does.
    const QString path = dialogs::shownPath(withExtension(answer->fileName, answer->filter));
    const FigureFormat before = std::exchange(m_format, *format);
    const QString error = saveTo(path);
    // A size that made no file is not offered again.
    if (!error.isEmpty()) m_format = before;
    if (!error.isEmpty() && m_errorHandler) m_errorHandler(this, error);
}

std::optional<FigureFormat> ChartWindow::askFormat() {
    QStringList units;
    for (const std::string_view unit : conversion::kFigureUnits)
        units << QString::fromLatin1(unit.data(), qsizetype(unit.size()));
    const std::optional<dialogs::FigureSizeDialog::Choice> choice = dialogs::FigureSizeDialog::ask(
        this,
        {.units = units,
         .offered = {m_format.size.width, m_format.size.height, int(m_format.size.unit), m_format.dpi}});
    if (!choice || choice->unit < 0 || choice->unit >= units.size()) return std::nullopt;
    return FigureFormat{{choice->width, choice->height, conversion::FigureSize::Unit(choice->unit)},
                        choice->dpi};
}

} // namespace chart
