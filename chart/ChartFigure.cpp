#include "chart/ChartFigure.h"

#include "conversion/Calendar.h"
#include "conversion/OwnOutputs.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>
#if CLOUDCOVER_WITH_SVG
#include <QSvgGenerator>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace chart {
namespace {

const QColor kObserved(70, 110, 160, 90);
const QColor kFilled(230, 120, 20);
const QColor kRunningMean(20, 30, 60);
const QColor kReference(235, 170, 40);
const QColor kMeanExposure(70, 110, 160);
const QColor kClearSky(150, 30, 30);
const QColor kDoubt(170, 60, 0);
const QColor kSuspect(200, 0, 120);

QString monthName(int month) {
    const std::string_view name = conversion::kMonthNames[std::size_t(month - 1)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Marks the graph whose scatter is a pixmap on screen and must be drawn as shapes in SVG and PDF.
constexpr const char* kVectorScatterProperty = "cloudcoverVectorScatter";

enum class Medium { Screen, Svg, Pdf };

// Tens of thousands of translucent discs are the slowest thing in the figure; stamped from a pixmap they
// draw some five times faster. A vector file gets shapes instead, as a pixmap there would be embedded once
// per day. The shapes are filled with the brush and outlined with the graph's pen, which is none (a disc
// would be filled with a pen's colour, so it is drawn as a circle).
QCPScatterStyle observedScatter(Medium medium) {
    if (medium == Medium::Svg)
        return QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::NoPen), kObserved, 3);
    // Squares: a disc is four curves in a PDF, which takes seconds to write and to show for 36 years of days.
    if (medium == Medium::Pdf)
        return QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::NoPen), kObserved, 2.5);
    QPixmap disc(4, 4);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kObserved);
    painter.drawEllipse(QRectF(0.5, 0.5, 3, 3));
    painter.end();
    return QCPScatterStyle(disc);
}

// Swaps the pixmap scatters for shapes or back while a vector file is drawn.
void useScatters(QCustomPlot& plot, Medium medium) {
    for (int i = 0; i < plot.graphCount(); ++i)
        if (plot.graph(i)->property(kVectorScatterProperty).toBool())
            plot.graph(i)->setScatterStyle(observedScatter(medium));
}

QSharedPointer<QCPAxisTickerText> monthTicker(bool initials) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int month = 1; month <= 12; ++month)
        ticker->addTick(month, initials ? monthName(month).left(1) : monthName(month));
    return ticker;
}

// Month names run into each other on a narrow figure (a small screen's chart window); their initials
// then take their place.
void useMonthTicker(QCustomPlot& plot, QCPAxis* axis) {
    constexpr int kRoomForNames = 1100;
    axis->setTicker(monthTicker(plot.viewport().width() < kRoomForNames));
    QObject::connect(&plot, &QCustomPlot::beforeReplot, axis, [&plot, axis] {
        const bool initials = plot.viewport().width() < kRoomForNames;
        const auto current = axis->ticker().dynamicCast<QCPAxisTickerText>();
        if (current && (current->ticks().value(1).size() == 1) != initials)
            axis->setTicker(monthTicker(initials));
    });
}

// Room right of the summary's and the references' legend's longest lines.
constexpr int kSideRoom = 10;

// Room between a legend's line or mark and its text, which an SVG viewer may draw wider than Qt measured.
constexpr int kLegendIconTextPadding = 14;

// Dates read as years over a long span and as days once zoomed in.
void adaptDateFormat(QCPAxisTickerDateTime& ticker, const QCPRange& range) {
    const double days = range.size() / 86400.0;
    ticker.setDateTimeFormat(days > 3 * 365 ? QStringLiteral("yyyy")
                             : days > 120   ? QStringLiteral("MMM yyyy")
                                            : QStringLiteral("d MMM yyyy"));
}

// The daily panel's series: each day's mark by its kind, suspect days once more, and the running mean.
struct DailySeries {
    QVector<QCPGraphData> observed, filled, mean, suspect;
};

DailySeries dailySeries(const ChartData& data) {
    DailySeries series;
    series.observed.reserve(qsizetype(data.days.size()));
    for (const ChartDay& day : data.days) {
        (day.filled ? series.filled : series.observed).append(QCPGraphData(day.time, day.fraction));
        if (day.suspicion != conversion::Suspicion::None)
            series.suspect.append(QCPGraphData(day.time, day.fraction));
    }
    series.mean.reserve(qsizetype(data.runningMean.size()));
    for (const TimePoint& point : data.runningMean)
        series.mean.append(QCPGraphData(point.time, point.value));
    return series;
}

void addDailyGraphs(QCustomPlot& plot, QCPAxisRect* rect, QCPLegend* legend, const ChartData& data) {
    const DailySeries series = dailySeries(data);
    auto addGraph = [&](const QVector<QCPGraphData>& points, const QString& name) {
        QCPGraph* graph = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        graph->data()->set(points, true);
        graph->setName(name);
        graph->addToLegend(legend);
        return graph;
    };
    QCPGraph* observedGraph = addGraph(series.observed, QStringLiteral("Observed day"));
    observedGraph->setLineStyle(QCPGraph::lsNone);
    // Without a pen of its own the graph would outline every vector mark in the default opaque blue.
    observedGraph->setPen(Qt::NoPen);
    observedGraph->setScatterStyle(observedScatter(Medium::Screen));
    observedGraph->setProperty(kVectorScatterProperty, true);
    QCPGraph* filledGraph = addGraph(series.filled, QStringLiteral("Filled gap day"));
    filledGraph->setLineStyle(QCPGraph::lsNone);
    filledGraph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, kFilled, 5));
    QCPGraph* meanGraph = addGraph(series.mean, QStringLiteral("%1-day running mean").arg(kRunningMeanDays));
    // A one-pixel pen takes Qt's fast line path; a wider one costs some 40 ms a redraw over 36 years.
    meanGraph->setPen(QPen(kRunningMean, 1));
    // A ring around the day's own mark, drawn over the mean, and named only where the days were checked.
    if (data.site) {
        QCPGraph* suspectGraph =
            addGraph(series.suspect, QStringLiteral("Suspect day (above Ra or below 0.03 Ra)"));
        suspectGraph->setLineStyle(QCPGraph::lsNone);
        suspectGraph->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(kSuspect, 1.5), Qt::NoBrush, 9));
    }
}

// Dates along the bottom, fractions up the side; the whole period in view, which only this panel lets the
// user drag and zoom.
void setUpDailyAxes(QCPAxisRect* rect, const ChartData& data) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setTickCount(8);
    x->setTicker(ticker);
    QObject::connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                     [ticker](const QCPRange& range) { adaptDateFormat(*ticker, range); });
    x->setLabel(QStringLiteral("Date"));
    y->setLabel(QStringLiteral("Fraction (1 = clear, 0 = overcast)"));
    y->setRange(-0.03, 1.05);
    if (data.days.empty()) {
        x->setRange(0, 365 * 86400.0);
    } else {
        const double day = 86400.0;
        // A short run still opens on a fortnight, so the date ticks fall on whole days.
        const double middle = (data.days.front().time + data.days.back().time) / 2;
        const double half = std::max((data.days.back().time - data.days.front().time) / 2 + day, 7 * day);
        x->setRange(middle - half, middle + half);
    }
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
}

void buildDaily(QCustomPlot& plot, QCPAxisRect* rect, QCPLegend* legend, const ChartData& data) {
    addDailyGraphs(plot, rect, legend, data);
    setUpDailyAxes(rect, data);
}

QCPColorGradient fractionGradient() {
    // Cloudy months dark blue, clear months warm.
    QCPColorGradient gradient;
    gradient.clearColorStops();
    gradient.setColorStopAt(0.0, QColor(49, 54, 149));
    gradient.setColorStopAt(0.35, QColor(116, 173, 209));
    gradient.setColorStopAt(0.6, QColor(224, 243, 248));
    gradient.setColorStopAt(0.8, QColor(254, 224, 144));
    gradient.setColorStopAt(1.0, QColor(215, 48, 39));
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    return gradient;
}

// Years down, months across, one cell a month of each row of years.
QCPColorMap* addHeatMapCells(QCPAxisRect* rect, const ChartData& data) {
    auto* map = new QCPColorMap(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    const int filledRows = int(data.monthlyMean.size() / 12);
    // A map one row high has no extent to draw; a single row gets an empty second one below the view.
    const int rows = std::max(filledRows, 2);
    const double step = data.yearsPerRow;
    map->data()->setSize(12, rows);
    map->data()->setRange(QCPRange(1, 12), QCPRange(data.firstYear + (step - 1) / 2,
                                                    data.firstYear + (step - 1) / 2 + (rows - 1) * step));
    map->data()->fill(std::numeric_limits<double>::quiet_NaN());
    for (int row = 0; row < filledRows; ++row)
        for (int month = 0; month < 12; ++month)
            map->data()->setCell(month, row, data.monthlyMean[std::size_t(row) * 12 + std::size_t(month)]);
    map->setInterpolate(false);
    return map;
}

void setUpColorScale(QCPColorMap* map, QCPColorScale* scale) {
    // The map takes its gradient and range from the scale it is tied to.
    map->setColorScale(scale);
    scale->setGradient(fractionGradient());
    // One fixed scale, so that a colour means the same at every station.
    scale->setDataRange(QCPRange(0, 1));
    scale->setType(QCPAxis::atRight);
    // Two lines: in one, the title runs past the end of the bar.
    scale->axis()->setLabel(
        QStringLiteral("Monthly mean fraction\n(1 = clear, 0 = overcast; hatched = no day)"));
    scale->setBarWidth(12);
}

void setUpHeatMapAxes(QCustomPlot& plot, QCPAxisRect* rect, const ChartData& data) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    useMonthTicker(plot, x);
    x->setRange(0.5, 12.5);
    x->setLabel(QStringLiteral("Month"));
    x->grid()->setVisible(false);
    auto yearTicker = QSharedPointer<QCPAxisTickerFixed>::create();
    yearTicker->setTickStep(1);
    yearTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    y->setTicker(yearTicker);
    y->setNumberFormat(QStringLiteral("f"));
    y->setNumberPrecision(0);
    y->setRangeReversed(true);
    const double years = double(std::max(data.yearCount, 1LL));
    const double filledYears = double(data.monthlyMean.size() / 12) * data.yearsPerRow;
    y->setRange(data.firstYear - 0.5, data.firstYear + std::max(years, filledYears) - 0.5);
    y->setLabel(QStringLiteral("Year"));
    y->setTickLabels(data.yearCount > 0);
    y->grid()->setVisible(false);
    rect->setRangeDrag(Qt::Orientations());
    rect->setRangeZoom(Qt::Orientations());
}

void buildHeatMap(QCustomPlot& plot, QCPAxisRect* rect, QCPColorScale* scale, const ChartData& data) {
    QCPColorMap* map = addHeatMapCells(rect, data);
    setUpColorScale(map, scale);
    // A month without a drawn day is transparent over this hatching, never a colour of the scale.
    rect->setBackground(QBrush(QColor(150, 150, 150), Qt::BDiagPattern));
    setUpHeatMapAxes(plot, rect, data);
}

// The clear-sky curve over the year; returns its highest value.
double addClearSkyCurve(QCustomPlot& plot, QCPAxisRect* rect, QCPLegend* legend, const ChartData& data) {
    double top = 0;
    QVector<QCPGraphData> points;
    points.reserve(qsizetype(data.clearSky.size()));
    for (const YearPoint& point : data.clearSky) {
        points.append(QCPGraphData(point.month, point.value));
        top = std::max(top, point.value);
    }
    QCPGraph* curve = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    curve->data()->set(points, true);
    // The place it is computed for, as the note gives it: which end of the year is summer, and why.
    curve->setName((data.clearSkyReference
                        ? QStringLiteral("Reference: clear-sky exposure (FAO-56 Rso)\nat %1\u00b0%2, %3 m")
                        : QStringLiteral("Clear-sky exposure (FAO-56 Rso)\nat %1\u00b0%2, %3 m"))
                       .arg(std::abs(data.site->latitude), 0, 'f', 2)
                       .arg(data.site->latitude < 0 ? QChar(u'S') : QChar(u'N'))
                       .arg(data.site->elevation, 0, 'f', 0));
    curve->setPen(QPen(kClearSky, 2));
    curve->addToLegend(legend);
    return top;
}

void buildReferences(QCustomPlot& plot, QCPAxisRect* rect, QCPLegend* legend, const ChartData& data) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    auto* group = new QCPBarsGroup(&plot);
    group->setSpacing(1);
    double top = 0;
    auto addBars = [&](const std::array<double, 12>& values, const QString& name, const QColor& colour) {
        auto* bars = new QCPBars(x, y);
        for (int month = 1; month <= 12; ++month) {
            const double value = values[std::size_t(month - 1)];
            if (std::isnan(value)) continue;
            bars->addData(month, value);
            top = std::max(top, value);
        }
        bars->setName(name);
        bars->setWidth(0.4);
        bars->setPen(Qt::NoPen);
        bars->setBrush(colour);
        bars->setBarsGroup(group);
        bars->addToLegend(legend);
    };
    // Beside a clear-sky run's own reference, the monthly one is shown for comparison only.
    addBars(data.reference,
            data.clearSkyReference ? QStringLiteral("Monthly reference (not used)")
                                   : QStringLiteral("Reference"),
            kReference);
    addBars(data.meanExposure, QStringLiteral("Mean exposure"), kMeanExposure);
    if (data.site) top = std::max(top, addClearSkyCurve(plot, rect, legend, data));
    useMonthTicker(plot, x);
    x->setRange(0.4, 12.6);
    x->setLabel(QStringLiteral("Month"));
    x->grid()->setVisible(false);
    y->setLabel(QStringLiteral("Exposure (MJ/m²)"));
    y->setRange(0, top > 0 ? top * 1.08 : 1);
    rect->setRangeDrag(Qt::Orientations());
    rect->setRangeZoom(Qt::Orientations());
}

// A text element that, unlike its base, lets its row grow beyond the text's height, so the panel beside it
// keeps its share.
class SummaryText : public QCPTextElement {
public:
    using QCPTextElement::QCPTextElement;
    QSize maximumOuterSizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
};

// Empties plot of any earlier figure.
void clearFigure(QCustomPlot& plot) {
    plot.setAutoAddPlottableToLegend(false);
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.plotLayout()->simplify();
}

void addTitle(QCustomPlot& plot, const ChartData& data, const QString& title) {
    QFont titleFont = plot.font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    // The title says what the fractions are taken against, as the window can show either.
    auto* titleText = new QCPTextElement(
        &plot,
        title + (data.clearSkyReference ? QStringLiteral(" \u2013 against the clear-sky reference (FAO-56)")
                                        : QStringLiteral(" \u2013 against the monthly reference")),
        titleFont);
    titleText->setObjectName(QStringLiteral("ChartTitle"));
    plot.plotLayout()->addElement(0, 0, titleText);
    // Files written from the figure carry its title.
    plot.setWindowTitle(title);
}

// A run to doubt says so under the title, where the eye starts, not only in the summary panel.
void addDoubt(QCustomPlot& plot, const std::string& doubt, int row) {
    QFont doubtFont = plot.font();
    doubtFont.setBold(true);
    // Why on one line, what to do on the next, so that a narrow window still shows it whole.
    QString text = QStringLiteral("\u26A0 ") + QString::fromStdString(doubt);
    if (const qsizetype end = text.indexOf(QStringLiteral(". ")); end >= 0) text[end + 1] = u'\n';
    auto* element = new QCPTextElement(&plot, text, doubtFont);
    element->setObjectName(QStringLiteral("ChartDoubt"));
    element->setTextColor(kDoubt);
    plot.plotLayout()->addElement(row, 0, element);
}

// The daily panel's legend lies in a row of its own above it: days fill the panel from corner to corner,
// so a legend inside would hide some.
QCPLegend* addDailyLegend(QCustomPlot& plot, int row) {
    auto* legend = new QCPLegend;
    plot.plotLayout()->addElement(row, 0, legend);
    legend->setLayer(QStringLiteral("legend"));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setFont(plot.font());
    legend->setIconTextPadding(kLegendIconTextPadding);
    return legend;
}

QCPLegend* newReferencesLegend(const QCustomPlot& plot) {
    auto* legend = new QCPLegend;
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setIconTextPadding(kLegendIconTextPadding);
    QFont legendFont = plot.font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
    legend->setFont(legendFont);
    return legend;
}

// Below the daily panel, side by side: the heat map with its colour scale, the references, and beside them
// their legend over the summary.
QCPColorScale* addBottomRow(QCustomPlot& plot, FigureParts& parts, const ChartData& data, int row) {
    auto* bottom = new QCPLayoutGrid;
    plot.plotLayout()->addElement(row, 0, bottom);
    parts.heatMap = new QCPAxisRect(&plot);
    auto* scale = new QCPColorScale(&plot);
    parts.references = new QCPAxisRect(&plot);
    auto* summary = new SummaryText(&plot, QString::fromStdString(summaryText(data.summary)), plot.font());
    summary->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    // The references' legend stands beside their panel, above the summary: inside, it covered the
    // tallest bars and the top of the clear-sky curve.
    parts.referencesLegend = newReferencesLegend(plot);
    auto* side = new QCPLayoutGrid;
    bottom->addElement(0, 0, parts.heatMap);
    bottom->addElement(0, 1, scale);
    bottom->addElement(0, 2, parts.references);
    bottom->addElement(0, 3, side);
    side->addElement(0, 0, parts.referencesLegend);
    side->addElement(1, 0, summary);
    side->setRowStretchFactors({0.01, 1.0});
    // Where the window is narrow the column is as wide as its longest line, which would then end on the
    // figure's edge.
    side->setMinimumMargins(QMargins(0, 0, kSideRoom, 0));
    parts.referencesLegend->setLayer(QStringLiteral("legend"));
    bottom->setColumnStretchFactors({1.1, 0.01, 1.1, 0.6});
    bottom->setColumnSpacing(12);
    return scale;
}

void alignPanels(QCustomPlot& plot, const FigureParts& parts, QCPColorScale* scale) {
    // The colour scale and both bottom panels share their top and bottom edges.
    auto* bottomMargins = new QCPMarginGroup(&plot);
    parts.heatMap->setMarginGroup(QCP::msTop | QCP::msBottom, bottomMargins);
    parts.references->setMarginGroup(QCP::msTop | QCP::msBottom, bottomMargins);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, bottomMargins);
    // The daily panel's left edge lines up with the heat map's.
    auto* leftMargins = new QCPMarginGroup(&plot);
    parts.daily->setMarginGroup(QCP::msLeft, leftMargins);
    parts.heatMap->setMarginGroup(QCP::msLeft, leftMargins);
}

// The daily panel and the bottom row share the height; the rows of text above take what they need.
void stretchPanelRows(QCustomPlot& plot) {
    QList<double> stretch(plot.plotLayout()->rowCount(), 0.01);
    stretch[stretch.size() - 2] = stretch[stretch.size() - 1] = 1.0;
    plot.plotLayout()->setRowStretchFactors(stretch);
    plot.plotLayout()->setRowSpacing(4);
}

} // namespace

FigureParts buildFigure(QCustomPlot& plot, const ChartData& data, const QString& title) {
    clearFigure(plot);
    addTitle(plot, data, title);
    int row = 1;
    if (!data.doubt.empty()) addDoubt(plot, data.doubt, row++);
    QCPLegend* dailyLegend = addDailyLegend(plot, row++);
    FigureParts parts;
    parts.daily = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(row++, 0, parts.daily);
    QCPColorScale* scale = addBottomRow(plot, parts, data, row);
    alignPanels(plot, parts, scale);
    stretchPanelRows(plot);

    buildDaily(plot, parts.daily, dailyLegend, data);
    buildHeatMap(plot, parts.heatMap, scale, data);
    buildReferences(plot, parts.references, parts.referencesLegend, data);
    return parts;
}

QString figureTitle(const QString& inputPath, const QString& stationName) {
    const QString name = QFileInfo(inputPath).fileName();
    return stationName.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + stationName;
}

namespace {

bool renderPng(QCustomPlot& plot, QBuffer& buffer, QSize size) {
    QImage image = plot.toPixmap(size.width(), size.height()).toImage();
    // The mark by which a later run knows the file as its own, to replace it without asking.
    image.setText(QStringLiteral("Software"), QString::fromLatin1(conversion::kFigureMaker));
    return image.save(&buffer, "PNG");
}

bool renderSvg([[maybe_unused]] QCustomPlot& plot, [[maybe_unused]] QBuffer& buffer,
               [[maybe_unused]] QSize size) {
#if CLOUDCOVER_WITH_SVG
    useScatters(plot, Medium::Svg);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(plot.windowTitle());
    QCPPainter painter;
    if (!painter.begin(&generator)) return false;
    plot.toPainter(&painter, size.width(), size.height());
    if (!painter.end()) return false;
    const QByteArray mark = QByteArray(conversion::kSvgMark.data(), qsizetype(conversion::kSvgMark.size()));
    QByteArray svg = buffer.data();
    const qsizetype declarationEnd = svg.startsWith("<?xml") ? svg.indexOf('\n') + 1 : 0;
    svg.insert(declarationEnd, mark + '\n');
    buffer.buffer() = svg;
    return true;
#else
    return false;
#endif
}

bool renderPdf(QCustomPlot& plot, QBuffer& buffer, QSize size) {
    useScatters(plot, Medium::Pdf);
    QPdfWriter writer(&buffer);
    writer.setTitle(plot.windowTitle());
    writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    writer.setCreator(QString::fromLatin1(conversion::kFigureMaker));
    QCPPainter painter;
    if (!painter.begin(&writer)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, size.width(), size.height());
    return painter.end();
}

} // namespace

bool renderFigure(QCustomPlot& plot, const QString& format, QByteArray& bytes, QSize size) {
    const QString suffix = format.toLower();
    if (!conversion::isFigureFormat(suffix.toStdString())) return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool rendered = suffix == u"png"   ? renderPng(plot, buffer, size)
                          : suffix == u"svg" ? renderSvg(plot, buffer, size)
                                             : renderPdf(plot, buffer, size);
    useScatters(plot, Medium::Screen);
    bytes = buffer.data();
    return rendered && !bytes.isEmpty();
}

QString svgUnavailable(const QString& path) {
    return QStringLiteral(
               "Cannot save the chart as \"%1\": this build cannot write SVG; save it as .png or .pdf")
        .arg(path);
}

QString exportFigure(QCustomPlot& plot, const QString& path, QSize size) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!conversion::isFigureFormat(suffix.toStdString()))
        return QStringLiteral("Cannot save the chart as \"%1\": the name must end in .png, .svg or .pdf")
            .arg(path);
    if (suffix == u"svg" && !kCanWriteSvg) return svgUnavailable(path);
    // The whole file is made in memory first, so a failed write leaves no half figure behind.
    QByteArray bytes;
    if (!renderFigure(plot, suffix, bytes, size))
        return QStringLiteral("Cannot draw the chart for \"%1\"").arg(path);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    return {};
}

} // namespace chart
