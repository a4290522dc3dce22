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
#include <optional>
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

// Text sizes in the figure's units (1/96 in): 7.5, 8.25 and 9 points wherever the figure is printed, the
// size of a journal's captions. Pixel sizes, not points, so that the layout measures text as every device
// draws it, whatever the screen's resolution.
constexpr int kSmallText = 10;
constexpr int kText = 11;
constexpr int kTitleText = 12;

// Liberation Sans has Arial's widths and is in every Debian desktop; a figure looks the same on each machine.
QFont figureFont(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The high days' grid needs its columns aligned.
QFont gridFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Courier New")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(kSmallText);
    return font;
}

QString monthName(int month) {
    const std::string_view name = conversion::kMonthNames[std::size_t(month - 1)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Marks the graph whose scatter is a pixmap on screen and must be drawn as shapes in SVG, PDF and a PNG
// drawn larger than the screen's.
constexpr const char* kVectorScatterProperty = "cloudcoverVectorScatter";

enum class Medium { Screen, Shapes };

// Tens of thousands of translucent discs are the slowest thing in the figure; stamped from a pixmap they
// draw some five times faster. A file gets shapes instead: a pixmap would be embedded once per day in a
// vector file, and blurred in a PNG of a higher resolution. The shapes are filled with the brush and
// outlined with the graph's pen, which is none (a disc would be filled with a pen's colour, so it is drawn
// as a circle).
QCPScatterStyle observedScatter(Medium medium) {
    if (medium == Medium::Shapes)
        return QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::NoPen), kObserved, 3);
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

// Swaps the pixmap scatters for shapes or back while a file is drawn.
void useScatters(QCustomPlot& plot, Medium medium) {
    for (int i = 0; i < plot.graphCount(); ++i)
        if (plot.graph(i)->property(kVectorScatterProperty).toBool())
            plot.graph(i)->setScatterStyle(observedScatter(medium));
}

// The observed days' mark is faint by design, one of thousands; in the legend it stands alone and is drawn
// opaque and larger.
class ObservedDays : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(kObserved.red(), kObserved.green(), kObserved.blue()));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->drawEllipse(rect.center(), 3.5, 3.5);
    }
};

QSharedPointer<QCPAxisTickerText> monthTicker(bool initials) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int month = 1; month <= 12; ++month)
        ticker->addTick(month, initials ? monthName(month).left(1) : monthName(month));
    return ticker;
}

// Month names run into each other on a narrow figure; their initials then take their place.
constexpr int kRoomForNames = 900;

// Room right of the summary's and the references' legend's longest lines.
constexpr int kSideRoom = 10;

// Room between a legend's line or mark and its text, which an SVG viewer may draw wider than Qt measured.
constexpr int kLegendIconTextPadding = 12;

// Below this height (some 15 cm) the summary panel's lines do not fit beside the bottom panels.
constexpr int kRoomForSummary = 560;
// Below this size (some 15 x 9 cm) the bottom panels do not fit at all, and the daily panel stands alone.
constexpr QSize kRoomForBottomRow{560, 340};
// Below this width the title breaks after its subject and the legend takes two lines.
constexpr int kRoomForOneLine = 640;

// The parts fitFigure() finds again by name.
constexpr const char* kBottomRowName = "ChartBottomRow";
constexpr const char* kDailyLegendName = "ChartDailyLegend";
constexpr const char* kDailyPanelName = "ChartDaily";
constexpr const char* kWholeTitleProperty = "cloudcoverWholeTitle";
constexpr const char* kShortNameProperty = "cloudcoverShortName";
constexpr const char* kLongNameProperty = "cloudcoverLongName";

// QCustomPlot's date ticker chooses the step (days, weeks, months, years) from the span; the labels then
// name as much of the date as tells the ticks apart. A step of 2.5 years would put every other tick in
// July, so year steps are whole years.
class DateTicker : public QCPAxisTickerDateTime {
protected:
    double getTickStep(const QCPRange& range) override {
        constexpr double kDay = 86400, kMonth = kDay * 30.4375, kYear = kMonth * 12;
        double step = QCPAxisTickerDateTime::getTickStep(range);
        if (step >= kYear) step = std::floor(step / kYear + 1e-9) * kYear;
        setDateTimeFormat(step >= kYear - 1    ? QStringLiteral("yyyy")
                          : step >= kMonth - 1 ? QStringLiteral("MMM yyyy")
                          : step >= kDay - 1   ? QStringLiteral("d MMM yyyy")
                                               : QStringLiteral("d MMM yyyy hh:mm"));
        return step;
    }
};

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
    auto addGraph = [&](const QVector<QCPGraphData>& points, const QString& name, bool observed = false) {
        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        QCPGraph* graph = observed ? new ObservedDays(x, y) : plot.addGraph(x, y);
        graph->data()->set(points, true);
        graph->setName(name);
        graph->addToLegend(legend);
        return graph;
    };
    QCPGraph* observedGraph = addGraph(series.observed, QStringLiteral("Observed day"), true);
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
        // A narrow figure's legend has room for the name alone.
        suspectGraph->setProperty(kShortNameProperty, QStringLiteral("Suspect day"));
        suspectGraph->setProperty(kLongNameProperty, suspectGraph->name());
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
    auto ticker = QSharedPointer<DateTicker>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setTickCount(8);
    x->setTicker(ticker);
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

// Viridis, a perceptually uniform sequential map that reads the same to the colour-blind and in grey:
// every 16th of the 256 entries of matplotlib's _viridis_data (lib/matplotlib/_cm_listed.py, by
// S. van der Walt and N. Smith, released under CC0). Overcast months dark blue, clear ones yellow.
constexpr double kViridis[17][3] = {
    {0.267004, 0.004874, 0.329415}, {0.282327, 0.094955, 0.417331}, {0.278826, 0.175490, 0.483397},
    {0.258965, 0.251537, 0.524736}, {0.229739, 0.322361, 0.545706}, {0.199430, 0.387607, 0.554642},
    {0.172719, 0.448791, 0.557885}, {0.149039, 0.508051, 0.557250}, {0.127568, 0.566949, 0.550556},
    {0.120638, 0.625828, 0.533488}, {0.157851, 0.683765, 0.501686}, {0.246070, 0.738910, 0.452024},
    {0.369214, 0.788888, 0.382914}, {0.515992, 0.831158, 0.294279}, {0.678489, 0.863742, 0.189503},
    {0.845561, 0.887322, 0.099702}, {0.993248, 0.906157, 0.143936}};

QCPColorGradient fractionGradient() {
    QCPColorGradient gradient;
    gradient.clearColorStops();
    for (int i = 0; i < 17; ++i)
        gradient.setColorStopAt(
            i == 16 ? 1.0 : i * 16 / 255.0,
            QColor::fromRgbF(float(kViridis[i][0]), float(kViridis[i][1]), float(kViridis[i][2])));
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

// The months' lowest and highest mean; none without a month.
std::optional<QCPRange> monthsRange(const ChartData& data) {
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const double mean : data.monthlyMean)
        if (!std::isnan(mean)) lowest = std::min(lowest, mean), highest = std::max(highest, mean);
    if (lowest > highest) return std::nullopt;
    // One colour for every month would hide that they are all alike.
    const double pad = std::max(0.0, 0.01 - (highest - lowest)) / 2;
    return QCPRange(lowest - pad, highest + pad);
}

void setUpColorScale(QCPColorMap* map, QCPColorScale* scale, const ChartData& data, bool dataRange) {
    // The map takes its gradient and range from the scale it is tied to.
    map->setColorScale(scale);
    scale->setGradient(fractionGradient());
    scale->setType(QCPAxis::atRight);
    const std::optional<QCPRange> range = dataRange ? monthsRange(data) : std::nullopt;
    if (range) {
        scale->setDataRange(*range);
        scale->axis()->setLabel(
            QStringLiteral("Monthly mean fraction, the months' range\n(1 = clear; hatched = no day)"));
    } else {
        // One fixed scale, so that a colour means the same at every station; its ends say which way is
        // clear.
        scale->setDataRange(QCPRange(0, 1));
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        ticker->addTicks({{0, QStringLiteral("0 overcast")},
                          {0.25, QStringLiteral("0.25")},
                          {0.5, QStringLiteral("0.5")},
                          {0.75, QStringLiteral("0.75")},
                          {1, QStringLiteral("1 clear")}});
        scale->axis()->setTicker(ticker);
        scale->axis()->setLabel(QStringLiteral("Monthly mean fraction\n(hatched = no day)"));
    }
    scale->setBarWidth(10);
}

void setUpHeatMapAxes(QCPAxisRect* rect, const ChartData& data) {
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    x->setTicker(monthTicker(false));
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

void buildHeatMap(QCPAxisRect* rect, QCPColorScale* scale, const ChartData& data, bool dataRange) {
    QCPColorMap* map = addHeatMapCells(rect, data);
    setUpColorScale(map, scale, data, dataRange);
    // A month without a drawn day is transparent over this hatching, never a colour of the scale.
    rect->setBackground(QBrush(QColor(150, 150, 150), Qt::BDiagPattern));
    setUpHeatMapAxes(rect, data);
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
    x->setTicker(monthTicker(false));
    x->setRange(0.4, 12.6);
    x->setLabel(QStringLiteral("Month"));
    x->grid()->setVisible(false);
    y->setLabel(QStringLiteral("Exposure (MJ/m²)"));
    y->setRange(0, top > 0 ? top * 1.08 : 1);
    rect->setRangeDrag(Qt::Orientations());
    rect->setRangeZoom(Qt::Orientations());
}

// A text element of the side panel: unlike its base it lets its row grow beyond the text's height, so the
// panel beside it keeps its share, and it folds away where the figure is too small for it.
class SummaryText : public QCPTextElement {
public:
    using QCPTextElement::QCPTextElement;
    QSize maximumOuterSizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
    QSize minimumOuterSizeHint() const override {
        return m_shown ? QCPTextElement::minimumOuterSizeHint() : QSize(0, 0);
    }
    void setShown(bool shown) { m_shown = shown; }

protected:
    void draw(QCPPainter* painter) override {
        if (m_shown) QCPTextElement::draw(painter);
    }

private:
    bool m_shown = true;
};

// Empties plot of any earlier figure.
void clearFigure(QCustomPlot& plot) {
    plot.setAutoAddPlottableToLegend(false);
    plot.clearPlottables();
    plot.clearItems();
    // A bottom row that a small figure took out of the layout is no longer cleared with it.
    if (auto* bottom = plot.findChild<QCPLayoutGrid*>(QString::fromLatin1(kBottomRowName));
        bottom && !bottom->layout())
        delete bottom;
    plot.plotLayout()->clear();
    plot.plotLayout()->simplify();
}

QString headingOf(const ChartData& data, const QString& subject, const FigureLook& look) {
    if (!look.title.isEmpty()) return look.title;
    // The title says what the fractions are taken against, as the window can show either.
    return subject + (data.clearSkyReference
                          ? QStringLiteral(" \u2013 fractions against the clear-sky reference (FAO-56)")
                          : QStringLiteral(" \u2013 fractions against the monthly reference"));
}

void addTitle(QCustomPlot& plot, const QString& heading) {
    auto* titleText = new QCPTextElement(&plot, heading, figureFont(kTitleText, true));
    titleText->setObjectName(QStringLiteral("ChartTitle"));
    // Kept whole for fitFigure(), which may break it in two on a narrow figure.
    titleText->setProperty(kWholeTitleProperty, heading);
    titleText->setMargins(QMargins(4, 4, 4, 0));
    plot.plotLayout()->addElement(0, 0, titleText);
    // Files written from the figure carry its title.
    plot.setWindowTitle(heading);
}

// A run to doubt says so under the title, where the eye starts, not only in the summary panel.
void addDoubt(QCustomPlot& plot, const std::string& doubt, int row) {
    // Why on one line, what to do on the next, so that a narrow window still shows it whole.
    QString text = QStringLiteral("\u26A0 ") + QString::fromStdString(doubt);
    if (const qsizetype end = text.indexOf(QStringLiteral(". ")); end >= 0) text[end + 1] = u'\n';
    auto* element = new QCPTextElement(&plot, text, figureFont(kText, true));
    element->setObjectName(QStringLiteral("ChartDoubt"));
    element->setTextColor(kDoubt);
    plot.plotLayout()->addElement(row, 0, element);
}

// The daily panel's legend lies in a row of its own above it: days fill the panel from corner to corner,
// so a legend inside would hide some. It takes the width of its entries, centred.
QCPLegend* addDailyLegend(QCustomPlot& plot, int row) {
    auto* line = new QCPLayoutGrid;
    plot.plotLayout()->addElement(row, 0, line);
    auto* legend = new QCPLegend;
    legend->setObjectName(QString::fromLatin1(kDailyLegendName));
    line->addElement(0, 0, new QCPLayoutElement(&plot));
    line->addElement(0, 1, legend);
    line->addElement(0, 2, new QCPLayoutElement(&plot));
    line->setColumnStretchFactors({1, 0.001, 1});
    legend->setLayer(QStringLiteral("legend"));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setFont(figureFont(kText));
    legend->setIconSize(18, 10);
    legend->setIconTextPadding(kLegendIconTextPadding);
    legend->setColumnSpacing(14);
    legend->setMargins(QMargins(2, 0, 2, 0));
    return legend;
}

QCPLegend* newReferencesLegend() {
    auto* legend = new QCPLegend;
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    legend->setIconSize(18, 10);
    legend->setIconTextPadding(kLegendIconTextPadding);
    legend->setFont(figureFont(kSmallText));
    legend->setRowSpacing(1);
    return legend;
}

// Below the daily panel, side by side: the heat map with its colour scale, the references, and beside them
// their legend over the summary and its grid of high days.
QCPColorScale* addBottomRow(QCustomPlot& plot, FigureParts& parts, const ChartData& data, int row) {
    auto* bottom = new QCPLayoutGrid;
    bottom->setObjectName(QString::fromLatin1(kBottomRowName));
    plot.plotLayout()->addElement(row, 0, bottom);
    parts.heatMap = new QCPAxisRect(&plot);
    auto* scale = new QCPColorScale(&plot);
    parts.references = new QCPAxisRect(&plot);
    auto* summary =
        new SummaryText(&plot, QString::fromStdString(summaryText(data.summary)), figureFont(kSmallText));
    summary->setObjectName(QStringLiteral("ChartSummary"));
    summary->setTextFlags(Qt::AlignLeft | Qt::AlignTop);
    auto* grid = new SummaryText(&plot, QString::fromStdString(highDaysGrid(data.summary)), gridFont());
    grid->setObjectName(QStringLiteral("ChartHighDays"));
    grid->setTextFlags(Qt::AlignLeft | Qt::AlignTop);
    // Clear of the panel's edges, and of the figure's.
    summary->setMargins(QMargins(6, 8, 4, 2));
    grid->setMargins(QMargins(6, 2, 4, 6));
    // The references' legend stands beside their panel, above the summary: inside, it covered the
    // tallest bars and the top of the clear-sky curve.
    parts.referencesLegend = newReferencesLegend();
    auto* side = new QCPLayoutGrid;
    bottom->addElement(0, 0, parts.heatMap);
    bottom->addElement(0, 1, scale);
    bottom->addElement(0, 2, parts.references);
    bottom->addElement(0, 3, side);
    side->addElement(0, 0, parts.referencesLegend);
    side->addElement(1, 0, summary);
    side->addElement(2, 0, grid);
    side->setRowStretchFactors({0.01, 0.01, 1.0});
    side->setRowSpacing(0);
    // Where the figure is narrow the column is as wide as its longest line, which would then end on the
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
    plot.plotLayout()->setRowSpacing(2);
}

} // namespace

FigureParts buildFigure(QCustomPlot& plot, const ChartData& data, const QString& subject,
                        const FigureLook& look) {
    clearFigure(plot);
    // Axes take the plot's font for their labels as they are made; their ticks are set smaller below.
    plot.setFont(figureFont(kText));
    addTitle(plot, headingOf(data, subject, look));
    int row = 1;
    if (!data.doubt.empty()) addDoubt(plot, data.doubt, row++);
    QCPLegend* dailyLegend = addDailyLegend(plot, row++);
    FigureParts parts;
    parts.daily = new QCPAxisRect(&plot);
    parts.daily->setObjectName(QString::fromLatin1(kDailyPanelName));
    plot.plotLayout()->addElement(row++, 0, parts.daily);
    QCPColorScale* scale = addBottomRow(plot, parts, data, row);
    alignPanels(plot, parts, scale);
    stretchPanelRows(plot);

    buildDaily(plot, parts.daily, dailyLegend, data);
    buildHeatMap(parts.heatMap, scale, data, look.dataRange);
    buildReferences(plot, parts.references, parts.referencesLegend, data);
    for (QCPAxisRect* rect : {parts.daily, parts.heatMap, parts.references})
        for (QCPAxis* axis : rect->axes()) {
            axis->setTickLabelFont(figureFont(kSmallText));
            axis->setLabelFont(figureFont(kText));
        }
    scale->axis()->setTickLabelFont(figureFont(kSmallText));
    scale->axis()->setLabelFont(figureFont(kText));
    fitFigure(plot, plot.viewport().size());
    return parts;
}

QString figureTitle(const QString& inputPath, const QString& stationName) {
    const QString name = QFileInfo(inputPath).fileName();
    return stationName.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + stationName;
}

QString figureSubject(const QString& inputPath, const QString& stationName) {
    return stationName.isEmpty() ? QFileInfo(inputPath).fileName() : stationName;
}

namespace {

void fitTicks(QCustomPlot& plot, QSize layout) {
    const bool initials = layout.width() < kRoomForNames;
    for (QCPAxisRect* rect : plot.axisRects())
        for (QCPAxis* axis : rect->axes()) {
            if (const auto dates = axis->ticker().dynamicCast<DateTicker>()) {
                // Room for a label of a day's date under each tick.
                dates->setTickCount(std::clamp(layout.width() / 130, 3, 8));
            } else if (const auto months = axis->ticker().dynamicCast<QCPAxisTickerText>();
                       months && months->ticks().size() == 12 &&
                       (months->ticks().value(1).size() == 1) != initials) {
                axis->setTicker(monthTicker(initials));
            }
        }
}

void fitTexts(QCustomPlot& plot, QSize layout) {
    const bool summary = layout.height() >= kRoomForSummary;
    const bool narrow = layout.width() < kRoomForOneLine;
    for (QCPLayoutElement* element : plot.plotLayout()->elements(true)) {
        if (auto* text = dynamic_cast<SummaryText*>(element)) text->setShown(summary);
        if (auto* legend = dynamic_cast<QCPLegend*>(element);
            legend && legend->objectName() == QLatin1StringView(kDailyLegendName)) {
            // Rearranged, as a wrap only places entries added after it.
            legend->setWrap(narrow ? 2 : 0);
            legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
        }
        if (auto* title = dynamic_cast<QCPTextElement*>(element);
            title && title->property(kWholeTitleProperty).isValid()) {
            QString text = title->property(kWholeTitleProperty).toString();
            if (const qsizetype dash = text.indexOf(QStringLiteral(" \u2013 ")); narrow && dash >= 0)
                text = text.left(dash) + u'\n' + text.mid(dash + 3);
            title->setText(text);
        }
    }
    for (int i = 0; i < plot.graphCount(); ++i)
        if (QCPGraph* graph = plot.graph(i); graph->property(kShortNameProperty).isValid())
            graph->setName(graph->property(narrow ? kShortNameProperty : kLongNameProperty).toString());
    if (auto* daily = plot.findChild<QCPAxisRect*>(QString::fromLatin1(kDailyPanelName)))
        daily->axis(QCPAxis::atLeft)
            ->setLabel(layout.height() < kRoomForBottomRow.height() * 1.5
                           ? QStringLiteral("Fraction (1 = clear)")
                           : QStringLiteral("Fraction (1 = clear, 0 = overcast)"));
}

void fitBottomRow(QCustomPlot& plot, QSize layout) {
    auto* bottom = plot.findChild<QCPLayoutGrid*>(QString::fromLatin1(kBottomRowName));
    if (!bottom) return;
    // A small figure shows the daily panel alone: the bottom row leaves the layout, unseen, and comes back
    // for a larger one.
    const bool roomForBottom =
        layout.width() >= kRoomForBottomRow.width() && layout.height() >= kRoomForBottomRow.height();
    const bool inLayout = bottom->layout() == plot.plotLayout();
    if (roomForBottom == inLayout) return;
    if (roomForBottom) {
        plot.plotLayout()->addElement(plot.plotLayout()->rowCount(), 0, bottom);
        stretchPanelRows(plot);
    } else {
        plot.plotLayout()->take(bottom);
        plot.plotLayout()->simplify();
    }
    bottom->setVisible(roomForBottom);
    for (QCPLayoutElement* element : bottom->elements(true))
        if (element) element->setVisible(roomForBottom);
}

} // namespace

void fitFigure(QCustomPlot& plot, QSize layout) {
    fitTicks(plot, layout);
    fitTexts(plot, layout);
    fitBottomRow(plot, layout);
}

namespace {

// The figure drawn on painter at the layout's size, in the figure's units. Tick labels are drawn as text, not
// stamped from the screen's cached pixmaps, which would be pictures in a vector file and blurred in a PNG of
// a higher resolution.
void drawFigure(QCustomPlot& plot, QCPPainter& painter, QSize layout) {
    painter.setMode(QCPPainter::pmNoCaching);
    fitFigure(plot, layout);
    plot.toPainter(&painter, layout.width(), layout.height());
}

bool renderPng(QCustomPlot& plot, QBuffer& buffer, const FigureFormat& format) {
    const QSize layout = layoutSize(format);
    const QSize pixels = pixelSize(format);
    // Opaque from the start: a conversion afterwards would run on Qt's thread pool, for nothing.
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(Qt::white);
    // The file says its resolution, so that it prints at the size asked for.
    const int dotsPerMeter = int(std::lround(format.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    const double scale = double(pixels.width()) / layout.width();
    // At the screen's resolution the pixmap marks are as sharp as shapes, and faster.
    if (scale > 1.25) useScatters(plot, Medium::Shapes);
    QCPPainter painter;
    if (!painter.begin(&image)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, double(pixels.height()) / layout.height());
    drawFigure(plot, painter, layout);
    painter.end();
    // The mark by which a later run knows the file as its own, to replace it without asking.
    image.setText(QStringLiteral("Software"), QString::fromLatin1(conversion::kFigureMaker));
    return image.save(&buffer, "PNG");
}

// Both vector formats draw in the figure's units, 96 to the inch, and declare the page in physical units,
// so that text keeps its size in points at the page size the file declares.
bool renderSvg([[maybe_unused]] QCustomPlot& plot, [[maybe_unused]] QBuffer& buffer,
               [[maybe_unused]] const FigureFormat& format) {
#if CLOUDCOVER_WITH_SVG
    const QSize layout = layoutSize(format);
    useScatters(plot, Medium::Shapes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(conversion::kDefaultDpi);
    generator.setSize(layout);
    generator.setViewBox(QRect(QPoint(0, 0), layout));
    // Qt writes the title into the file as it stands.
    generator.setTitle(plot.windowTitle().toHtmlEscaped());
    QCPPainter painter;
    if (!painter.begin(&generator)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    drawFigure(plot, painter, layout);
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

bool renderPdf(QCustomPlot& plot, QBuffer& buffer, const FigureFormat& format) {
    const QSize layout = layoutSize(format);
    useScatters(plot, Medium::Shapes);
    QPdfWriter writer(&buffer);
    writer.setTitle(plot.windowTitle());
    writer.setPageSize(QPageSize(QSizeF(conversion::widthInches(format.size, format.dpi) * 72,
                                        conversion::heightInches(format.size, format.dpi) * 72),
                                 QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(conversion::kDefaultDpi);
    writer.setCreator(QString::fromLatin1(conversion::kFigureMaker));
    QCPPainter painter;
    if (!painter.begin(&writer)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    drawFigure(plot, painter, layout);
    return painter.end();
}

} // namespace

QSize layoutSize(const FigureFormat& format) {
    return QSize(
        int(std::lround(conversion::widthInches(format.size, format.dpi) * conversion::kDefaultDpi)),
        int(std::lround(conversion::heightInches(format.size, format.dpi) * conversion::kDefaultDpi)));
}

QSize pixelSize(const FigureFormat& format) {
    return QSize(int(std::lround(conversion::widthInches(format.size, format.dpi) * format.dpi)),
                 int(std::lround(conversion::heightInches(format.size, format.dpi) * format.dpi)));
}

bool renderFigure(QCustomPlot& plot, const QString& fileFormat, QByteArray& bytes,
                  const FigureFormat& format) {
    const QString suffix = fileFormat.toLower();
    if (!conversion::isFigureFormat(suffix.toStdString())) return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool rendered = suffix == u"png"   ? renderPng(plot, buffer, format)
                          : suffix == u"svg" ? renderSvg(plot, buffer, format)
                                             : renderPdf(plot, buffer, format);
    useScatters(plot, Medium::Screen);
    // Back to what the screen shows, for its next redraw.
    fitFigure(plot, plot.viewport().size());
    if (plot.isVisible()) plot.replot(QCustomPlot::rpQueuedReplot);
    bytes = buffer.data();
    return rendered && !bytes.isEmpty();
}

QString svgUnavailable(const QString& path) {
    return QStringLiteral(
               "Cannot save the chart as \"%1\": this build cannot write SVG; save it as .png or .pdf")
        .arg(path);
}

QString exportFigure(QCustomPlot& plot, const QString& path, const FigureFormat& format) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!conversion::isFigureFormat(suffix.toStdString()))
        return QStringLiteral("Cannot save the chart as \"%1\": the name must end in .png, .svg or .pdf")
            .arg(path);
    if (suffix == u"svg" && !kCanWriteSvg) return svgUnavailable(path);
    if (const std::string problem = conversion::figureSizeProblem(format.size, format.dpi, suffix == u"png");
        !problem.empty())
        return QStringLiteral("Cannot save the chart as \"%1\": %2")
            .arg(path, QString::fromStdString(problem));
    // The whole file is made in memory first, so a failed write leaves no half figure behind.
    QByteArray bytes;
    if (!renderFigure(plot, suffix, bytes, format))
        return QStringLiteral("Cannot draw the chart for \"%1\"").arg(path);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    return {};
}

} // namespace chart
