#include "chart/ChartWindow.h"
#include "Days.h"
#include "chart/ChartFigure.h"
#include "dialogs/FigureSizeDialog.h"
#include "dialogs/FileDialog.h"
#include "dialogs/ShownPath.h"

#include <qcustomplot.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

using conversion::DayKind;
using namespace Qt::StringLiterals;

namespace {

// Seconds in a day: the time axis counts seconds, so a day number from daysSinceEpoch is
// multiplied by this before it is used as a coordinate.
constexpr double kDay = 86400.0;

// What the size dialog offers first: the converter's default, 1200x800 px at 96 dpi.
const dialogs::FigureSizeDialog::Choice kDefaultChoice{1200, 800, 0, 96};

using testsupport::makeDay;

// Two years of days with a seasonal swing, a filled day on 2 January 1990 and a hole in March 1991.
conversion::RunResults twoYears() {
    conversion::RunResults run;
    for (std::size_t month = 1; month <= 12; ++month)
        run.months[month].reference = 30;
    std::vector<conversion::DayResult> days;
    for (int year = 1990; year <= 1991; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int d = 1; d <= 28; ++d) {
                if (year == 1991 && month == 3) continue;
                const double fraction = 0.3 + 0.05 * month + 0.01 * (d % 5);
                days.push_back(year == 1990 && month == 1 && d == 2
                                   ? makeDay(1990, 1, 2, 25, DayKind::Filled)
                                   : makeDay(year, month, d, float(30 * fraction)));
            }
    testsupport::keepDays(run, days);
    return run;
}

// A file that cannot be opened gives the same empty array as an empty file; the callers' checks on
// the content then fail.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How a mark is painted: its fill (alpha included) and its outline's colour; an invalid colour for none.
struct MarkStyle {
    QColor fill;
    QColor stroke;

    QString text() const {
        const auto name = [](const QColor& colour) {
            return colour.isValid()
                       ? QStringLiteral("%1@%2").arg(colour.name()).arg(colour.alphaF(), 0, 'f', 2)
                       : u"none"_s;
        };
        return name(fill) + u" / "_s + name(stroke);
    }
    // A pixmap stamped on the screen stores its colour premultiplied, so a channel may be one or two off.
    bool near(const MarkStyle& other) const {
        // Two missing colours match, while a missing and a present one do not, so an unwanted
        // outline is told apart from none. Otherwise each channel, alpha included, may differ by
        // up to 3: alpha 100 matches 103 but not 104.
        const auto close = [](const QColor& a, const QColor& b) {
            if (a.isValid() != b.isValid()) return false;
            return !a.isValid() ||
                   (std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                    std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3);
        };
        return close(fill, other.fill) && close(stroke, other.stroke);
    }
};

// The drawing elements of an SVG file, each with the style it takes from the group around it.
QList<MarkStyle> svgMarkStyles(const QByteArray& svg) {
    // Qt's SVG writer puts pen and brush on a g element and the shapes inside it, so the style has
    // to be looked up in the group and not on the shape itself.
    QList<MarkStyle> marks;
    QXmlStreamReader xml(svg);
    // Open groups form a stack: a start tag pushes its attributes and the matching end tag pops
    // them, so the last entry is the innermost group around the current element.
    QList<QXmlStreamAttributes> groups;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"g") groups.removeLast();
        if (token != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"g") {
            groups << xml.attributes();
            continue;
        }
        // Elements outside a group, such as the root and the title, have no style to report and
        // are left out.
        if (groups.isEmpty()) continue;
        // Only the innermost group is consulted. An attribute set on an outer group is not carried
        // down.
        const QXmlStreamAttributes& style = groups.constLast();
        MarkStyle mark;
        // With "none" the colour keeps its default, invalid state, which is how MarkStyle says
        // there is no fill.
        if (style.value(QLatin1StringView("fill")) != u"none") {
            mark.fill = QColor(style.value(QLatin1StringView("fill")).toString());
            // The colour's hex name carries no alpha, so it is added from its own attribute. The
            // outline's opacity is not read below: an outline counts as opaque, and a translucent
            // pen would find no match.
            mark.fill.setAlphaF(style.value(QLatin1StringView("fill-opacity")).toFloat());
        }
        if (style.value(QLatin1StringView("stroke")) != u"none")
            mark.stroke = QColor(style.value(QLatin1StringView("stroke")).toString());
        marks << mark;
    }
    return marks;
}

} // namespace

class ChartWindowTest : public QObject {
    Q_OBJECT

private:
    // Shared by the export tests and removed with the test object. Since files stay in it from one
    // test to the next, a new export must not use a name that exportErrors expects to be absent,
    // such as "chart" or "chart.jpg".
    QTemporaryDir m_folder;

    // The pixel of the daily panel at a date and the middle of the fraction axis.
    static QPoint pixelOf(const chart::ChartWindow& window, int year, int month, int dayOfMonth) {
        // The date becomes a day number, then seconds, then a pixel through the axis. The axis
        // uses its present range and size, so the window has to be laid out first, as showWindow
        // does.
        long long days = 0;
        chart::daysSinceEpoch(year, month, dayOfMonth, days);
        QCPAxisRect* rect = window.parts().daily;
        const double x = rect->axis(QCPAxis::atBottom)->coordToPixel(double(days) * kDay);
        return QPoint(int(std::lround(x)), rect->rect().center().y());
    }

    static void showWindow(chart::ChartWindow& window) {
        window.setResults(twoYears(), QStringLiteral("/data/station.csv"));
        window.resize(1000, 700);
        window.show();
        // The window gets its final size and is exposed before the replot, so the panels'
        // rectangles are settled when a test asks for pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.plot()->replot();
    }

private slots:
    // A run to doubt says so in a line of its own under the title, why on one line and what to do on the
    // next; a run without doubt has no such line.
    void doubtIsALineUnderTheTitle() {
        QCustomPlot plot;
        // Without counts in its months this run raises no doubt, which gives the case with no line
        // before the same plot is built again with one.
        conversion::RunResults run = twoYears();
        chart::buildFigure(plot, chart::buildChartData(run), u"station.csv"_s);
        QVERIFY(!plot.findChild<QCPTextElement*>(u"ChartDoubt"_s));
        // The message follows the month's counts and not the list of days: 270 of 300 days make
        // the 90%, though the run itself still holds 644 days.
        run.months[1] = {30, 40, 8, 300, 270};
        chart::buildFigure(plot, chart::buildChartData(run), u"station.csv"_s);
        const auto* doubt = plot.findChild<QCPTextElement*>(u"ChartDoubt"_s);
        QVERIFY(doubt);
        QCOMPARE(doubt->text(),
                 u"\u26A0 Only 10 months of data: 90% of days reach their month's reference and "
                 "read as clear.\nThe clear-sky reference reads this file better."_s);
        QCOMPARE(plot.plotLayout()->element(1, 0), doubt);
    }

    void exportWritesAValidFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "chart.png";
        QTest::newRow("svg") << "chart.svg";
        QTest::newRow("pdf") << "chart.pdf";
        QTest::newRow("extension in capitals") << "CHART.PNG";
    }
    void exportWritesAValidFile() {
        QFETCH(QString, name);
        QCustomPlot plot;
        chart::buildFigure(plot, chart::buildChartData(twoYears()), QStringLiteral("station.csv"));
        const QString path = m_folder.filePath(name);
        const QString format = name.section('.', -1).toLower();
        if (format == u"svg" && !chart::kCanWriteSvg) {
            QCOMPARE(chart::exportFigure(plot, path), chart::svgUnavailable(path));
            QVERIFY(!QFileInfo::exists(path));
            QSKIP("this build cannot write SVG");
        }
        QCOMPARE(chart::exportFigure(plot, path), QString());
        const QByteArray content = readAll(path);
        if (format == u"png") {
            const QImage image = QImage::fromData(content, "PNG");
            QCOMPARE(image.size(), chart::pixelSize({}));
            // A blank render is one colour; the figure has many.
            QSet<QRgb> colours;
            for (int y = 0; y < image.height() && colours.size() < 10; y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() >= 10, "the PNG is (nearly) blank");
        } else if (format == u"svg") {
            QXmlStreamReader xml(content);
            int elements = 0;
            QString root;
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && elements++ == 0)
                    root = xml.name().toString();
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(root, QStringLiteral("svg"));
            QVERIFY2(elements > 100, "the SVG draws next to nothing");
            QVERIFY(content.contains("Fraction (1 = clear, 0 = overcast)"));
            QVERIFY(content.contains(
                "<title>station.csv \u2013 fractions against the monthly reference</title>"));
        } else {
            QVERIFY(content.startsWith("%PDF-"));
            QVERIFY(
                content.contains(QByteArray("/Title (\xfe\xff") + QByteArray("\0s\0t\0a\0t\0i\0o\0n", 14)));
            QVERIFY(content.trimmed().endsWith("%%EOF"));
            QVERIFY(content.size() > 10000);
        }
    }

    // A vector file draws each graph as the screen does: the observed days' dots in their translucent
    // colour without an outline, the crosses, the running mean, the suspect days' rings and the clear-sky
    // curve in their pens' colours, and nothing in the default pen of a graph.
    void svgMarksMatchTheScreen() {
        if (!chart::kCanWriteSvg) QSKIP("this build cannot write SVG");
        QCustomPlot plot;
        plot.resize(chart::layoutSize({}));
        chart::buildFigure(plot, chart::buildChartData(twoYears(), conversion::solar::Site{-31.93, 15}),
                           QStringLiteral("station.csv"));
        const QString path = m_folder.filePath(QStringLiteral("marks.svg"));
        QCOMPARE(chart::exportFigure(plot, path), QString());
        const QList<MarkStyle> drawn = svgMarkStyles(readAll(path));

        QCOMPARE(plot.graphCount(), 5);
        QCOMPARE(plot.graph(3)->name(), u"Suspect day (above Ra or below 0.03 Ra)"_s);
        // The made-up winter days lie above their Ra there.
        QVERIFY(plot.graph(3)->dataCount() > 0);
        for (int i = 0; i < plot.graphCount(); ++i) {
            const QCPGraph* graph = plot.graph(i);
            const QCPScatterStyle scatter = graph->scatterStyle();
            MarkStyle expected;
            int atLeast = 1;
            if (scatter.shape() == QCPScatterStyle::ssPixmap) {
                const QImage dot = scatter.pixmap().toImage();
                expected.fill = dot.pixelColor(dot.width() / 2, dot.height() / 2);
                atLeast = graph->dataCount();
            } else if (scatter.shape() != QCPScatterStyle::ssNone) {
                expected.stroke = scatter.isPenDefined() ? scatter.pen().color() : graph->pen().color();
                atLeast = graph->dataCount();
            } else {
                QVERIFY(graph->lineStyle() != QCPGraph::lsNone);
                expected.stroke = graph->pen().color();
            }
            const auto count = std::count_if(drawn.begin(), drawn.end(),
                                             [&](const MarkStyle& mark) { return mark.near(expected); });
            QVERIFY2(count >= atLeast, qPrintable(QStringLiteral("%1: %2 marks drawn as %3, %4 expected")
                                                      .arg(graph->name())
                                                      .arg(count)
                                                      .arg(expected.text())
                                                      .arg(atLeast)));
        }
        for (const MarkStyle& mark : drawn)
            QVERIFY2(mark.fill != QColor(Qt::blue) && mark.stroke != QColor(Qt::blue),
                     qPrintable(mark.text()));
    }

    // In an SVG file the running mean's legend line keeps clear of its text: a viewer may draw the text
    // wider than Qt measured it, so a line ending where the text starts would touch it.
    void svgLegendLineKeepsClearOfItsText() {
        if (!chart::kCanWriteSvg) QSKIP("this build cannot write SVG");
        QCustomPlot plot;
        plot.resize(chart::layoutSize({}));
        chart::buildFigure(plot, chart::buildChartData(twoYears()), QStringLiteral("station.csv"));
        QByteArray svg;
        QVERIFY(chart::renderFigure(plot, u"svg"_s, svg));
        const QString meanColour = QColor(20, 30, 60).name();
        double lineEnd = -1;
        double textStart = -1;
        QXmlStreamReader xml(svg);
        QString stroke;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == u"g") stroke = xml.attributes().value(u"stroke"_s).toString();
            if (xml.name() == u"polyline" && stroke == meanColour) {
                // The legend's line: two points, level; the mean itself has many.
                const QStringList points =
                    xml.attributes().value(u"points"_s).toString().split(u' ', Qt::SkipEmptyParts);
                if (points.size() == 2 && points[0].section(u',', 1) == points[1].section(u',', 1))
                    lineEnd = points[1].section(u',', 0, 0).toDouble() + 0.5; // the group's half-pixel shift
            }
            if (xml.name() == u"text") {
                const double x = xml.attributes().value(u"x"_s).toDouble();
                if (xml.readElementText().contains(u"running mean"_s)) textStart = x;
            }
        }
        QVERIFY(lineEnd > 0 && textStart > 0);
        QVERIFY2(
            textStart - lineEnd >= 5,
            qPrintable(QStringLiteral("line ends at %1, text starts at %2").arg(lineEnd).arg(textStart)));
    }

    // The references panel has the clear-sky curve, named with its place in the legend and inside the
    // value axis, where the latitude is known; otherwise only its two bars, as before.
    void referencesPanelShowsTheClearSkyCurve_data() {
        QTest::addColumn<bool>("withSite");
        QTest::newRow("latitude known") << true;
        QTest::newRow("no latitude") << false;
    }
    void referencesPanelShowsTheClearSkyCurve() {
        QFETCH(bool, withSite);
        const std::optional<conversion::solar::Site> site =
            withSite ? std::optional(conversion::solar::Site{-31.93, 15.4}) : std::nullopt;
        QCustomPlot plot;
        const chart::FigureParts parts =
            chart::buildFigure(plot, chart::buildChartData(twoYears(), site), QStringLiteral("station.csv"));
        const QList<QCPGraph*> curves = parts.references->graphs();
        QCOMPARE(parts.references->plottables().size() - curves.size(), 2); // the two sets of bars
        if (!withSite) {
            QCOMPARE(curves.size(), 0);
            return;
        }
        QCOMPARE(curves.size(), 1);
        const QCPGraph* curve = curves.constFirst();
        QCOMPARE(curve->dataCount(), 365);
        QVERIFY2(curve->name().startsWith(u"Clear-sky exposure"_s), qPrintable(curve->name()));
        QVERIFY2(curve->name().contains(u"31.93\u00b0S, 15 m"_s), qPrintable(curve->name()));
        // In the legend, which stands outside the panel and covers none of it, and wholly inside the
        // value axis.
        QVERIFY(parts.referencesLegend->hasItemWithPlottable(curve));
        QCOMPARE(parts.references->insetLayout()->elementCount(), 0);
        plot.resize(chart::layoutSize({}));
        plot.replot();
        QVERIFY(!parts.referencesLegend->outerRect().intersects(parts.references->outerRect()));
        bool found = false;
        const QCPRange values = curve->getValueRange(found);
        QVERIFY(found);
        QVERIFY(parts.references->axis(QCPAxis::atLeft)->range().contains(values.upper));
        QVERIFY(parts.references->axis(QCPAxis::atLeft)->label().contains(u"MJ/m²"_s));
    }

    // The summary's longest lines ("Months without a reference: none") and the references' legend keep
    // clear of the figure's right edge, also in a small screen's window, where their column is as narrow as
    // they allow.
    void sidePanelKeepsClearOfTheRightEdge_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("withSite"); // the clear-sky curve's name is the legend's longest line
        // Three widths with and without a site make six rows.
        for (const int width : {700, 922, 1200})
            for (const bool withSite : {false, true})
                QTest::addRow("%d wide, %s", width, withSite ? "latitude known" : "no latitude")
                    << width << withSite;
    }
    void sidePanelKeepsClearOfTheRightEdge() {
        QFETCH(int, width);
        QFETCH(bool, withSite);
        chart::ChartWindow window;
        // The two empty arguments are the station's name and the label, so the title falls back on
        // the file name.
        window.setResults(twoYears(), u"/data/station.csv"_s, {}, {},
                          withSite ? std::optional(conversion::solar::Site{-31.93, 15.4}) : std::nullopt);
        window.resize(width, width * 3 / 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCustomPlot& plot = *window.plot();
        plot.replot();
        // The legend's parent layout is the side column. Its rectangle limits the rows scanned, so
        // other parts of the figure do not count.
        const auto* side = qobject_cast<QCPLayoutGrid*>(window.parts().referencesLegend->layout());
        QVERIFY(side);
        const QImage image = plot.toPixmap().toImage();
        // The top right pixel of the column serves as the background, which presumes that nothing
        // is drawn in that very spot.
        const QRgb background = image.pixel(image.width() - 1, side->outerRect().top());
        constexpr int kClear = 6;
        // The last six columns must be plain: in an image 700 wide those are x = 694 to 699. The
        // rows end at the image's edge even if the column reaches further down, since pixel()
        // needs a position inside the image.
        for (int y = side->outerRect().top(); y <= std::min(side->outerRect().bottom(), image.height() - 1);
             ++y)
            for (int x = image.width() - kClear; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    QFAIL(qPrintable(QStringLiteral("a mark at %1, %2 of a figure %3 wide")
                                         .arg(x)
                                         .arg(y)
                                         .arg(image.width())));
    }

    void exportErrors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // In the messages %1 stands for the full path, filled in by the test.
        QTest::newRow("unknown extension")
            << "chart.jpg"
            << "Cannot save the chart as \"%1\": the name must end in .png, .svg or .pdf";
        QTest::newRow("no extension")
            << "chart"
            << "Cannot save the chart as \"%1\": the name must end in .png, .svg or .pdf";
        QTest::newRow("missing folder") << "missing/chart.png"
                                        << "Cannot write \"%1\": ";
    }
    void exportErrors() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QCustomPlot plot;
        chart::buildFigure(plot, chart::buildChartData(twoYears()), QStringLiteral("station.csv"));
        const QString path = m_folder.filePath(name);
        const QString error = chart::exportFigure(plot, path);
        // Only the beginning is compared, because after "Cannot write" comes a reason that depends
        // on the system.
        QVERIFY2(error.startsWith(message.arg(path)), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    void toolTipShowsTheDayUnderThePointer() {
        chart::ChartWindow window;
        showWindow(window);
        QCOMPARE(window.toolTipAt(pixelOf(window, 1990, 1, 2)),
                 QStringLiteral("1990-01-02\nExposure: 25.000 MJ/m²\nFraction: 0.833\nGap day, filled"));
        QCOMPARE(window.toolTipAt(pixelOf(window, 1990, 6, 3)),
                 QStringLiteral("1990-06-03\nExposure: 18.900 MJ/m²\nFraction: 0.630"));
        QCOMPARE(window.toolTipAt(pixelOf(window, 1991, 3, 14)), QString()); // the hole in March 1991
        QCOMPARE(window.toolTipAt(QPoint(5, 5)), QString());                 // above the panel
    }

    // Month names would run into each other on a small screen's window; initials take their place there.
    // What fits: a journal's page width keeps the panels but not the summary, a column's width the daily
    // panel alone, with a shorter legend; the same figure drawn large again has everything back.
    void smallFiguresKeepWhatFits() {
        if (!chart::kCanWriteSvg) QSKIP("this build cannot write SVG");
        QCustomPlot plot;
        chart::buildFigure(plot, chart::buildChartData(twoYears(), conversion::solar::Site{-31.93, 15}),
                           u"station.csv"_s);
        struct Row {
            const char* size;
            bool panels, summary;
            const char* suspect; // its legend entry
        };
        const Row rows[] = {
            {"8.5x6cm", false, false, "Suspect day"},
            {"17x10cm", true, false, "Suspect day (above Ra or below 0.03 Ra)"},
            {"1200x800", true, true, "Suspect day (above Ra or below 0.03 Ra)"},
            {"8.5x6cm", false, false, "Suspect day"},
            {"30x20cm", true, true, "Suspect day (above Ra or below 0.03 Ra)"},
        };
        for (const Row& row : rows) {
            chart::FigureFormat format;
            QCOMPARE(conversion::parseFigureSize(row.size, format.size), std::string());
            QByteArray svg;
            QVERIFY(chart::renderFigure(plot, u"svg"_s, svg, format));
            QStringList texts;
            QXmlStreamReader xml(svg);
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                    texts << xml.readElementText().trimmed();
            QVERIFY2(texts.contains(u"Date"_s), row.size);
            QVERIFY2(texts.contains(u"Exposure (MJ/m²)"_s) == row.panels, row.size);
            QVERIFY2(texts.contains(u"Month"_s) == row.panels, row.size);
            QVERIFY2(!texts.filter(QRegularExpression(u"^Days: \\d+$"_s)).isEmpty() == row.summary, row.size);
            QVERIFY2(texts.contains(QString::fromUtf8(row.suspect)), row.size);
        }
    }

    // The heat map's colours run from viridis's dark blue (overcast) to its yellow (clear), its scale
    // labelled so at its ends; with the data's range the same colours span the months' lowest and highest
    // mean.
    void colourMapEnds() {
        const chart::ChartData data = chart::buildChartData(twoYears());
        for (const bool dataRange : {false, true}) {
            QCustomPlot plot;
            chart::buildFigure(plot, data, u"station.csv"_s, {.dataRange = dataRange});
            QCPColorScale* scale = nullptr;
            for (QCPLayoutElement* element : plot.plotLayout()->elements(true))
                if (auto* found = dynamic_cast<QCPColorScale*>(element)) scale = found;
            QVERIFY(scale);
            const QCPRange range = scale->dataRange();
            QCPColorGradient gradient = scale->gradient();
            QCOMPARE(QColor(gradient.color(range.lower, range)).name(), u"#440154"_s);
            QCOMPARE(QColor(gradient.color(range.upper, range)).name(), u"#fde725"_s);
            if (!dataRange) {
                QCOMPARE(range, QCPRange(0, 1));
                const auto ticker = scale->axis()->ticker().dynamicCast<QCPAxisTickerText>();
                QVERIFY(ticker);
                QCOMPARE(ticker->ticks().value(0), u"0 overcast"_s);
                QCOMPARE(ticker->ticks().value(1), u"1 clear"_s);
            } else {
                const auto [lowest, highest] =
                    std::minmax_element(data.monthlyMean.begin(), data.monthlyMean.end());
                QCOMPARE(range.lower, *lowest);
                QCOMPARE(range.upper, *highest);
            }
        }
    }

    // The time axis's labels over any span: each one distinct, years for decades, months for a year, days for
    // a week, at the default size and at a journal's column width; each label is text of the SVG file.
    void dateTicksAreDistinct_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("pattern"); // what every label looks like
        const QString day = u"^\\d{1,2} [A-Z][a-z]{2} \\d{4}$"_s, month = u"^[A-Z][a-z]{2} \\d{4}$"_s,
                      year = u"^\\d{4}$"_s;
        for (const QString& size : {u"1200x800px"_s, u"8.5x6cm"_s}) {
            QTest::addRow("1 week, %s", qPrintable(size)) << 7 << size << day;
            QTest::addRow("1 year, %s", qPrintable(size)) << 365 << size << month;
            QTest::addRow("5 years, %s", qPrintable(size))
                << 5 * 365 << size << (size == u"8.5x6cm" ? year : month);
            QTest::addRow("35 years, %s", qPrintable(size)) << 35 * 365 << size << year;
        }
    }
    void dateTicksAreDistinct() {
        if (!chart::kCanWriteSvg) QSKIP("this build cannot write SVG");
        QFETCH(int, days);
        QFETCH(QString, size);
        QFETCH(QString, pattern);
        conversion::RunResults run;
        for (std::size_t month = 1; month <= 12; ++month)
            run.months[month].reference = 30;
        std::vector<conversion::DayResult> series;
        const QDate first(1990, 1, 1);
        for (int i = 0; i < days; ++i) {
            const QDate date = first.addDays(i);
            series.push_back(
                makeDay(date.year(), date.month(), date.day(), float(15 + 12 * std::sin(i * 0.1))));
        }
        testsupport::keepDays(run, series);
        chart::FigureFormat format;
        QCOMPARE(conversion::parseFigureSize(size.toStdString(), format.size), std::string());
        QCustomPlot plot;
        const chart::FigureParts parts =
            chart::buildFigure(plot, chart::buildChartData(run), u"station.csv"_s);
        QByteArray svg;
        QVERIFY(chart::renderFigure(plot, u"svg"_s, svg, format));
        QStringList texts;
        QXmlStreamReader xml(svg);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
                texts << xml.readElementText().trimmed();
        // The labels the time axis drew for the file, as QCustomPlot laid it out (its ticks go one beyond
        // each end, unlabelled, and one may fall on an end).
        const QCPAxis* time = parts.daily->axis(QCPAxis::atBottom);
        QStringList labels;
        for (qsizetype i = 0; i < time->tickVector().size(); ++i)
            if (time->range().lower + 60 < time->tickVector()[i] &&
                time->tickVector()[i] < time->range().upper - 60)
                labels << time->tickVectorLabels()[i];
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(u", ")));
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        const QRegularExpression shape(pattern);
        for (const QString& label : labels) {
            QVERIFY2(shape.match(label).hasMatch(), qPrintable(label + u" in "_s + labels.join(u", ")));
            QVERIFY2(texts.contains(label), qPrintable(label + u" is not in the SVG"_s));
        }
    }

    // Month names would run into each other on a small screen's window; initials take their place there.
    void monthLabelsFitTheWindow() {
        chart::ChartWindow window;
        showWindow(window);
        // Replots at once, because the labels follow the panel's width, then reads the label at
        // position 1, January. A ticker of another type gives an empty string, so the comparison
        // fails instead of crashing.
        const auto monthLabel = [&window] {
            window.plot()->replot(QCustomPlot::rpImmediateRefresh);
            const auto ticker =
                window.parts().heatMap->axis(QCPAxis::atBottom)->ticker().dynamicCast<QCPAxisTickerText>();
            return ticker ? ticker->ticks().value(1) : QString();
        };
        window.resize(1300, 860);
        // The new size may reach the plot only after some events are handled, so the label is
        // asked for repeatedly until it fits or time runs out.
        QTRY_COMPARE(monthLabel(), QStringLiteral("Jan"));
        window.resize(800, 600);
        QTRY_COMPARE(monthLabel(), QStringLiteral("J"));
    }

    void wheelZoomsAndDragPansOnlyTheTimeAxis() {
        chart::ChartWindow window;
        showWindow(window);
        QCPAxis* time = window.parts().daily->axis(QCPAxis::atBottom);
        QCPAxis* fraction = window.parts().daily->axis(QCPAxis::atLeft);
        QCPAxis* years = window.parts().heatMap->axis(QCPAxis::atLeft);
        // These are copies, kept to compare with the axes after the mouse has moved them.
        const QCPRange whole = time->range();
        const QCPRange fractions = fraction->range();
        const QCPRange yearRange = years->range();
        const QPoint centre = window.parts().daily->rect().center();

        for (int notch = 0; notch < 5; ++notch) {
            // An angle of 120 is one notch of an ordinary wheel. The event is sent straight to the
            // plot, so it has been handled when sendEvent returns.
            QWheelEvent wheel(centre, window.plot()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.plot(), &wheel);
        }
        const QCPRange zoomed = time->range();
        // Five notches at a factor of 0.9 leave 0.59 of the range, so each has to zoom by about a
        // tenth or more.
        QVERIFY2(zoomed.size() < whole.size() * 0.6, "the wheel did not zoom in");
        QCOMPARE(fraction->range(), fractions);

        // The drag goes 40 pixels down as well as 150 to the right, so a fraction axis that could
        // be dragged would move and be noticed. It starts from the zoomed range, which leaves room
        // before the limit tested below.
        QTest::mousePress(window.plot(), Qt::LeftButton, {}, centre);
        QTest::mouseMove(window.plot(), centre + QPoint(150, 40));
        QTest::mouseRelease(window.plot(), Qt::LeftButton, {}, centre + QPoint(150, 40));
        QVERIFY2(time->range().lower < zoomed.lower, "dragging right did not go back in time");
        // Panning moves both ends by the same amount, but rounding may change the size in its last
        // digits.
        QVERIFY(qFuzzyCompare(time->range().size(), zoomed.size()));
        QCOMPARE(fraction->range(), fractions);
        QCOMPARE(years->range(), yearRange);

        // Zooming far out stops at the data and a month either side.
        time->setRange(whole.lower - 5000 * kDay, whole.upper + 5000 * kDay);
        // The limit has to be applied while setRange runs, as the range is read back with no event
        // in between.
        QVERIFY(time->range().lower >= whole.lower - 31 * kDay);
        QVERIFY(time->range().upper <= whole.upper + 31 * kDay);
    }

    // The window redraws the same run against either reference, both ways: the fractions, the figure's
    // title and a saved file follow; the window itself writes nothing. The place comes from the note.
    void referenceSwitchesBothWays() {
        QTemporaryDir folder;
        const QString input = folder.filePath(u"station.csv"_s);
        chart::ChartWindow window;
        const conversion::solar::Site site{-31.93, 15};
        window.setResults(twoYears(), input, QString(), QString(), site);
        auto* reference = window.findChild<QComboBox*>(u"ChartReference"_s);
        QVERIFY(reference);
        QCOMPARE(window.findChild<QLineEdit*>(u"ChartLatitude"_s)->text(), u"-31.93"_s);
        // The window is not shown, so its figure is narrow and its title in two lines.
        const auto title = [&window] {
            return window.plot()
                ->findChild<QCPTextElement*>(u"ChartTitle"_s)
                ->text()
                .replace(u'\n', u" \u2013 "_s);
        };
        const auto fractionOn = [&window](int month, int day) {
            for (const chart::ChartDay& shown : window.data().days)
                if (shown.year == 1991 && shown.month == month && shown.day == day) return shown.fraction;
            return -1.0;
        };
        QCOMPARE(reference->currentIndex(), 0);
        QCOMPARE(title(), u"station.csv \u2013 fractions against the monthly reference"_s);
        const double monthly = fractionOn(6, 10);

        QTest::keyClick(reference, Qt::Key_Down); // a user's choice, as activated() reports it
        QCOMPARE(reference->currentIndex(), 1);
        QVERIFY(window.data().clearSkyReference);
        QCOMPARE(title(), u"station.csv \u2013 fractions against the clear-sky reference (FAO-56)"_s);
        const double exposure = 30 * (0.3 + 0.05 * 6 + 0.01 * (10 % 5));
        const double clearSky = conversion::solar::clearSkyExposure(site, 1991, 6, 10);
        QCOMPARE(fractionOn(6, 10), std::min(1.0, double(float(exposure)) / clearSky));
        const QString saved = folder.filePath(u"shown.svg"_s);
        if (chart::kCanWriteSvg) {
            QCOMPARE(window.saveTo(saved), QString());
            QVERIFY(readAll(saved).contains("fractions against the clear-sky reference (FAO-56)"));
        }

        QTest::keyClick(reference, Qt::Key_Up);
        QCOMPARE(reference->currentIndex(), 0);
        QVERIFY(!window.data().clearSkyReference);
        QCOMPARE(title(), u"station.csv \u2013 fractions against the monthly reference"_s);
        QCOMPARE(fractionOn(6, 10), monthly);
        if (chart::kCanWriteSvg) {
            QCOMPARE(window.saveTo(saved), QString());
            QVERIFY(readAll(saved).contains("fractions against the monthly reference"));
        }
        // Nothing but the file saved on purpose.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 chart::kCanWriteSvg ? QStringList{u"shown.svg"_s} : QStringList());
    }

    // Without a note the clear sky asks for the latitude in the window, and is drawn once it is typed.
    void clearSkyAsksForTheLatitude() {
        chart::ChartWindow window;
        QStringList errors;
        // Collects the messages in a list, so the test can check both their wording and their
        // number.
        window.setErrorHandler([&errors](QWidget*, const QString& message) { errors << message; });
        window.setResults(twoYears(), u"/data/station.csv"_s);
        auto* reference = window.findChild<QComboBox*>(u"ChartReference"_s);
        // With no latitude the request is refused as a whole: one message, the selector still on
        // the first entry and the data unchanged.
        window.showReference(true);
        QCOMPARE(errors,
                 QStringList{u"The clear-sky reference needs the station's latitude: type it in decimal "
                             "degrees, south negative (for example -31.93), beside \"Latitude\"; "
                             "the height is optional."_s});
        QCOMPARE(reference->currentIndex(), 0);
        QVERIFY(!window.data().clearSkyReference);
        QVERIFY(!window.data().site);

        window.findChild<QLineEdit*>(u"ChartLatitude"_s)->setText(u"-20"_s);
        window.showReference(true);
        // Still one message: the second request raised none.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(reference->currentIndex(), 1);
        QVERIFY(window.data().clearSkyReference);
        QVERIFY(window.data().site);
        QCOMPARE(window.data().site->latitude, -20.0);
        // The height was left blank and counts as 0.
        QCOMPARE(window.data().site->elevation, 0.0);
    }

    void newResultsRefreshTheOpenWindow() {
        chart::ChartWindow window;
        showWindow(window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Chart \u2013 station.csv"));
        conversion::RunResults other;
        other.months[5].reference = 20;
        testsupport::keepDays(other, {makeDay(2010, 5, 1, 10), makeDay(2010, 5, 2, 12)});
        window.setResults(other, QStringLiteral("/data/other.csv"), QStringLiteral("Broome Airport"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Chart \u2013 other.csv \u2013 Broome Airport"));
        QCOMPARE(window.data().days.size(), std::size_t(2));
        long long first = 0;
        chart::daysSinceEpoch(2010, 5, 1, first);
        QVERIFY(window.parts().daily->axis(QCPAxis::atBottom)->range().contains(double(first) * kDay));
        QVERIFY(!window.toolTipAt(pixelOf(window, 2010, 5, 2)).isEmpty());
    }

    // A screen reader hears the figure as a chart named after its title, described by what a sighted
    // reader takes from it; Tab reaches the figure, the reference's controls and "Save As…" in turn.
    void figureIsDescribedForAScreenReader() {
        conversion::RunResults run;
        run.months[1] = {.reference = 20, .validDays = 2, .filledSlots = 1, .days = 3, .capped = 1};
        run.months[2] = {.validDays = 1, .days = 1};
        // February's day has the fraction a reference of 20 gives it, though its month shows none.
        conversion::FractionBasis basis = testsupport::basisOf(run);
        basis.monthly[2] = 20;
        run.days =
            testsupport::keptDays(basis, {makeDay(1990, 1, 1, 10), makeDay(1990, 1, 2, 14, DayKind::Filled),
                                          makeDay(1990, 1, 3, 25), makeDay(1990, 2, 1, 5)});
        chart::ChartWindow window;
        window.setResults(run, QStringLiteral("/data/perth.csv"), QStringLiteral("Perth Airport"));
        QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(window.plot());
        QVERIFY(figure);
        QCOMPARE(figure->role(), QAccessible::Chart);
        QCOMPARE(figure->text(QAccessible::Name), u"Chart of perth.csv \u2013 Perth Airport"_s);
        QCOMPARE(
            figure->text(QAccessible::Description),
            u"Station Perth Airport. From 1990-01-01 to 1990-02-01, 4 days, of which 3 observed, 1 filled "
            u"and 1 capped at 1. Mean fraction (1 = clear, 0 = overcast): January 0.73, February 0.25; no "
            u"day in the other months. Months without a reference: February. Warning: Only 4 days of data: "
            u"25% of days reach their month's reference and read as clear. The clear-sky reference reads "
            u"this "
            u"file better."_s);
        auto* saveAs = window.findChild<QPushButton*>(QStringLiteral("ChartSaveAs"));
        QCOMPARE(QAccessible::queryAccessibleInterface(saveAs)->text(QAccessible::Name), u"Save As…"_s);

        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.plot()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.plot());
        // The figure, then the reference's controls, then "Save As…", and round again.
        for (const char* next :
             {"ChartReference", "ChartLatitude", "ChartElevation", "ChartSaveAs", "ChartPlot"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
        }
    }

    // In the answer column, %1 is the test's folder; the filter is the one selected in the dialog.
    void saveAsWritesTheChosenFile_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("error");
        QTest::newRow("svg") << "%1/saved.svg" << QString() << "%1/saved.svg" << QString();
        QTest::newRow("cancel") << QString() << QString() << QString() << QString();
        QTest::newRow("no extension, SVG selected") << "%1/saved"
                                                    << "SVG image (*.svg)"
                                                    << "%1/saved.svg" << QString();
        QTest::newRow("no extension, PDF selected") << "%1/saved"
                                                    << "PDF document (*.pdf)"
                                                    << "%1/saved.pdf" << QString();
        QTest::newRow("no extension, first filter") << "%1/saved" << QString() << "%1/saved.png" << QString();
        QTest::newRow("extension beats the filter") << "%1/saved.svg"
                                                    << "PNG image (*.png)"
                                                    << "%1/saved.svg" << QString();
        QTest::newRow("unknown extension")
            << "%1/saved.bmp"
            << "PNG image (*.png)" << QString()
            << "Cannot save the chart as \"%1/saved.bmp\": the name must end in .png, .svg or .pdf";
    }
    void saveAsWritesTheChosenFile() {
        QFETCH(QString, answer);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(QString, error);
        const QTemporaryDir folder;
        answer = answer.arg(folder.path());
        written = written.arg(folder.path());
        // Errors name the file as the desktop does; nothing else in them has a slash.
        error = dialogs::shownPath(error.arg(folder.path()));
        if (written.endsWith(u".svg") && !chart::kCanWriteSvg) {
            error = chart::svgUnavailable(dialogs::shownPath(written));
            written.clear();
        }
        chart::ChartWindow window;
        QStringList errors;
        window.setErrorHandler([&errors](QWidget*, const QString& message) { errors << message; });
        showWindow(window);
        dialogs::FileDialog::setNextFileName(answer, filter);
        dialogs::FigureSizeDialog::setNextAnswer(kDefaultChoice);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ChartSaveAs")), Qt::LeftButton);
        QVERIFY2(!dialogs::FileDialog::takeNextFileName(), "the click asked for no file name");
        dialogs::FigureSizeDialog::setNextAnswer(std::nullopt); // unused when the name was cancelled
        dialogs::FigureSizeDialog::takeRequest();
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 written.isEmpty() ? QStringList() : QStringList{QFileInfo(written).fileName()});
        if (written.endsWith(u".svg")) QVERIFY(readAll(written).contains("<svg"));
        if (written.endsWith(u".pdf")) QVERIFY(readAll(written).startsWith("%PDF-"));
        if (written.endsWith(u".png")) QVERIFY(!QImage(written).isNull());
    }

    // "Save As…" asks the size after the name, offering the default at first and the last size after; the
    // file has that size, and a cancelled size writes nothing.
    void saveAsAsksTheSize() {
        const QTemporaryDir folder;
        chart::ChartWindow window;
        QStringList errors;
        window.setErrorHandler([&errors](QWidget*, const QString& message) { errors << message; });
        showWindow(window);
        struct Step {
            const char* name;
            std::optional<dialogs::FigureSizeDialog::Choice> answer; // none: cancelled
            dialogs::FigureSizeDialog::Choice offered;
            QSize pixels; // of the PNG written; empty for none
        };
        const dialogs::FigureSizeDialog::Choice column{8.5, 6, 2, 300};
        const Step steps[] = {
            {"cancelled.png", std::nullopt, kDefaultChoice, QSize(0, 0)},
            {"column.png", column, kDefaultChoice, {1004, 709}},
            {"again.png", dialogs::FigureSizeDialog::Choice{3, 2, 3, 100}, column, {300, 200}},
        };
        for (const Step& step : steps) {
            const QString path = folder.filePath(QString::fromLatin1(step.name));
            dialogs::FileDialog::setNextFileName(path);
            dialogs::FigureSizeDialog::setNextAnswer(step.answer);
            QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
            const std::optional<dialogs::FigureSizeDialog::Request> request =
                dialogs::FigureSizeDialog::takeRequest();
            QVERIFY2(request, "no size was asked");
            QCOMPARE(request->offered, step.offered);
            QCOMPARE(request->units, (QStringList{u"px"_s, u"mm"_s, u"cm"_s, u"in"_s}));
            QCOMPARE(QImage(path).size(), step.pixels);
        }
        QCOMPARE(errors, QStringList());
        // A size that makes no figure is said, and the last good one offered again.
        dialogs::FileDialog::setNextFileName(folder.filePath(u"huge.png"_s));
        dialogs::FigureSizeDialog::setNextAnswer(dialogs::FigureSizeDialog::Choice{100, 100, 2, 2400});
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(u"million pixels"_s), qPrintable(errors[0]));
        QVERIFY(!QFile::exists(folder.filePath(u"huge.png"_s)));
        QCOMPARE(window.saveFormat().size.width, 3.0);
        dialogs::FigureSizeDialog::takeRequest();
    }

    // The size dialog itself: every field named for a screen reader, a new unit shows the same size in it,
    // and Return takes the choice.
    void sizeDialogConvertsBetweenUnits() {
        std::optional<dialogs::FigureSizeDialog::Choice> choice;
        bool named = false;
        QTimer::singleShot(0, [&named] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            named = true;
            for (const char* name : {"Width", "Height", "Unit", "Resolution"}) {
                auto* field = dialog->findChild<QWidget*>(QString::fromLatin1(name));
                named = named && field && !field->accessibleName().isEmpty() &&
                        field->focusPolicy() != Qt::NoFocus;
            }
            auto* unit = dialog->findChild<QComboBox*>(u"Unit"_s);
            if (unit) unit->setCurrentIndex(3);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        choice = dialogs::FigureSizeDialog::ask(
            nullptr, {.units = {u"px"_s, u"mm"_s, u"cm"_s, u"in"_s}, .offered = kDefaultChoice});
        dialogs::FigureSizeDialog::takeRequest();
        QVERIFY(named);
        QVERIFY(choice);
        QCOMPARE(choice->unit, 3);
        QCOMPARE(choice->width, 12.5);
        QCOMPARE(choice->height, 8.33);
        QCOMPARE(choice->dpi, 96);
    }

    // Escape and Ctrl+W close the window, Ctrl+S saves, a double-click shows the whole period again, and the
    // figure shows when it has the keyboard's focus.
    void windowKeys() {
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            chart::ChartWindow window;
            showWindow(window);
            QTest::keySequence(&window, keys);
            QTRY_VERIFY2(!window.isVisible(), qPrintable(keys.toString()));
        }
        chart::ChartWindow window;
        showWindow(window);
        dialogs::FileDialog::setNextFileName(QString()); // cancelled
        QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY2(!dialogs::FileDialog::takeNextFileName(), "Ctrl+S asked for no file name");

        QCPAxis* time = window.parts().daily->axis(QCPAxis::atBottom);
        const QCPRange whole = time->range();
        time->setRange(whole.lower + whole.size() / 3, whole.upper - whole.size() / 3);
        window.plot()->replot();
        QTest::mouseDClick(window.plot(), Qt::LeftButton, {}, window.parts().daily->rect().center());
        QCOMPARE(time->range(), whole);

        auto* frame = window.findChild<QFrame*>(u"ChartFrame"_s);
        QVERIFY(frame);
        auto* saveAs = window.findChild<QPushButton*>(u"ChartSaveAs"_s);
        saveAs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(saveAs->hasFocus());
        const QString unfocused = frame->styleSheet();
        QVERIFY2(!unfocused.contains(u"highlight"_s), qPrintable(unfocused));
        window.plot()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(window.plot()->hasFocus());
        QVERIFY2(frame->styleSheet().contains(u"highlight"_s), qPrintable(frame->styleSheet()));
        saveAs->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(frame->styleSheet(), unfocused);
    }

    // "Save As…" offers the input's folder and the input's name with .png, also for a downloaded archive
    // whose title names the entry inside it.
    void saveAsSuggestsTheInputsFolderAndStem_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("title");
        QTest::newRow("csv") << "/data/solar/IDCJAC0016_009021_1800_Data.csv" << QString()
                             << "/data/solar/IDCJAC0016_009021_1800_Data.png"
                             << "IDCJAC0016_009021_1800_Data.csv";
        QTest::newRow("archive") << "/data/solar/IDCJAC0016_009021_1800.zip"
                                 << "IDCJAC0016_009021_1800.zip (IDCJAC0016_009021_1800_Data.csv)"
                                 << "/data/solar/IDCJAC0016_009021_1800.png"
                                 << "IDCJAC0016_009021_1800.zip (IDCJAC0016_009021_1800_Data.csv)";
        QTest::newRow("relative path")
            << "solar.csv" << QString() << QDir::current().filePath("solar.png") << "solar.csv";
        QTest::newRow("no run yet") << QString() << QString() << "chart.png"
                                    << "No run yet";
    }
    void saveAsSuggestsTheInputsFolderAndStem() {
        QFETCH(QString, input);
        QFETCH(QString, label);
        QFETCH(QString, suggested);
        QFETCH(QString, title);
        chart::ChartWindow window;
        window.setResults(twoYears(), input, QString(), label);
        QCOMPARE(window.windowTitle(), QStringLiteral("Chart \u2013 ") + title);
        dialogs::FileDialog::setNextFileName(QString());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ChartSaveAs")), Qt::LeftButton);
        // A path from the root gains the drive on Windows, and is offered with its separators.
        const QString expected = suggested == u"chart.png"
                                     ? suggested
                                     : dialogs::shownPath(QFileInfo(suggested).absoluteFilePath());
        QCOMPARE(dialogs::FileDialog::takeOffered().value_or(QString()), expected);
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(ChartWindowTest)
#include "ChartWindowTest.moc"
