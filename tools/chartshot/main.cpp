// cloudcover-chartshot: renders the chart of a run for looking at and times how fast the window opens.
//
//   cloudcover-chartshot --input INPUT PREFIX            the results of a run of INPUT; writes
//                                                        PREFIX-figure.png, PREFIX-figure-column.png and
//                                                        .pdf (8.5 cm wide) and PREFIX-window.png, with
//                                                        the clear-sky curve where a note gives the latitude
//   cloudcover-chartshot --generate DAYS PREFIX          the same for DAYS synthetic days
//   cloudcover-chartshot --time DAYS [REPEATS]           time from results to the window's first paint
//   cloudcover-chartshot --picture INPUT LAT HEIGHT OUT   the README's picture (docs/chart.png): the chart
//                                                        window of a run of INPUT, the clear-sky curve at
//                                                        LAT and HEIGHT, as the program draws it
//   cloudcover-chartshot --check INPUT LAT HEIGHT PICTURE exit 1 when PICTURE is no longer what --picture
//                                                        makes now (beyond the noise of text rendering)
#include "chart/ChartFigure.h"
#include "chart/ChartWindow.h"
#include "conversion/Conversion.h"
#include "conversion/FigureRequest.h"
#include "conversion/StationDetails.h"
#include "ui/Application.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using conversion::DayKind;

// The results of a real run of the input; its two files go to a scratch folder, not beside the input.
bool runInput(const QString& inputPath, conversion::RunResults& results) {
    const QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    try {
        conversion::runConversion(inputPath.toStdString(), (scratch.path() + u'/').toStdString(),
                                  "cloudcover.csv", &results);
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(inputPath), error.what());
        return false;
    }
}

// A southern-hemisphere station: a seasonal clear-sky curve, random clouds, now and then a gap.
conversion::RunResults generateResults(long long days) {
    conversion::RunResults results;
    conversion::FractionBasis basis;
    for (std::size_t month = 1; month <= 12; ++month)
        basis.monthly[month] = results.months[month].reference =
            float(22 + 10 * std::cos(2 * M_PI * (double(month) - 0.5) / 12.0));
    // The days' fractions are worked out from their month's reference, as a run works them out.
    results.days.restart(basis, true);
    results.days.reserve(std::size_t(days));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    long long epochDay = 0;
    chart::daysSinceEpoch(1990, 1, 1, epochDay);
    for (long long i = 0; i < days; ++i, ++epochDay) {
        // Back from days since the epoch to a date.
        const long long z = epochDay + 719468;
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long dayOfEra = z - era * 146097;
        const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const long long mp = (5 * dayOfYear + 2) / 153;
        conversion::DayResult day;
        day.day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
        day.month = int(mp < 10 ? mp + 3 : mp - 9);
        day.year = int(yearOfEra + era * 400 + (day.month <= 2 ? 1 : 0));
        const double clear = 22 + 10 * std::cos(2 * M_PI * double(i % 365) / 365.0);
        const double cloud = uniform(random) < 0.3 ? uniform(random) * 0.8 : uniform(random) * 0.1;
        day.exposure = float(clear * (1 - cloud) * 1.02);
        const double odd = uniform(random);
        day.kind = odd < 0.02 ? DayKind::Filled : odd < 0.021 ? DayKind::NoValue : DayKind::Observed;
        if (day.kind == DayKind::NoValue) day.exposure = NAN;
        day.fraction = basis.fraction(day.exposure, day.year, day.month, day.day, day.capped);
        results.days.append(day);
    }
    return results;
}

int render(const conversion::RunResults& results, const QString& inputPath, const QString& prefix,
           const std::optional<conversion::solar::Site>& site = std::nullopt, const QString& station = {}) {
    chart::ChartWindow window;
    window.setResults(results, inputPath, station, {}, site);
    window.resize(1200, 860);
    window.show();
    QApplication::processEvents();
    // As "Save As…" writes it: at the default size, and at a journal column's width.
    const chart::FigureFormat column{{8.5, 6, conversion::FigureSize::Unit::Cm}, 300};
    for (const auto& [suffix, format] :
         {std::pair{"-figure.png", chart::FigureFormat{}}, std::pair{"-figure-column.png", column},
          std::pair{"-figure-column.pdf", column}})
        if (const QString error = chart::exportFigure(*window.plot(), prefix + suffix, format);
            !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    if (!window.grab().save(prefix + "-window.png")) {
        std::fprintf(stderr, "cannot write %s-window.png\n", qPrintable(prefix));
        return 1;
    }
    return 0;
}

// The chart window at the size the README shows, drawn as the program draws it (its face, its style).
QImage windowPicture(const conversion::RunResults& results, const QString& inputPath, const QString& station,
                     const conversion::solar::Site& site) {
    chart::ChartWindow window;
    window.setResults(results, inputPath, station, {}, site);
    window.resize(1200, 860);
    window.show();
    QApplication::processEvents();
    window.plot()->replot(QCustomPlot::rpImmediateRefresh);
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ by more than the noise of antialiased text between machines of one
// Debian release; a changed label or panel moves far more.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    long long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                96)
                ++changed;
        }
    return double(changed) / (double(a.width()) * a.height());
}

constexpr double kMostChangedShare = 0.0001; // some hundred pixels: less than a changed word

int picture(const QStringList& arguments, bool check) {
    conversion::RunResults results;
    if (!runInput(arguments[2], results)) return 2;
    const conversion::solar::Site site{arguments[3].toDouble(), arguments[4].toDouble()};
    // The picture names the station's file as a user's download does, wherever the file lies, and the
    // station as the window's plan finds it (the note's, else the table's).
    const QString fileName = QFileInfo(arguments[2]).fileName();
    const conversion::InputPlan plan = conversion::planInput(arguments[2].toStdString());
    const QString station =
        plan.station.name.empty()
            ? QString()
            : QString::fromStdString(conversion::figureSubject(fileName.toStdString(), plan.station));
    const QImage made = windowPicture(results, fileName, station, site);
    if (!check) return made.save(arguments[5], "PNG") ? 0 : 1;
    const QImage committed(arguments[5]);
    const double share = changedShare(made, committed.convertToFormat(QImage::Format_RGB32));
    std::printf("%s: %.4f%% of the pixels differ from what the tool makes now (at most %.3f%%)\n",
                qPrintable(arguments[5]), share * 100, kMostChangedShare * 100);
    if (share <= kMostChangedShare) return 0;
    std::fprintf(stderr, "%s is out of date: make it again with cloudcover-chartshot --picture\n",
                 qPrintable(arguments[5]));
    return 1;
}

// Results in, window painted: building the series and the figure, laying it out and the first paint.
int timeOpening(long long days, int repeats) {
    const conversion::RunResults results = generateResults(days);
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        chart::ChartWindow window;
        window.setResults(results, QStringLiteral("generated.csv"));
        window.resize(1200, 860);
        window.show();
        window.repaint();
        QApplication::processEvents();
        const double opened = double(timer.nsecsElapsed()) / 1e6;
        // A zoom step: the redraw after one wheel notch.
        timer.restart();
        window.parts().daily->axis(QCPAxis::atBottom)->scaleRange(0.85);
        window.plot()->replot(QCustomPlot::rpImmediateRefresh);
        times.push_back(opened);
        std::printf("%lld days: opened in %.1f ms, zoom redraw %.1f ms\n", days, opened,
                    double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%lld days: best %.1f ms, median %.1f ms of %d\n", days, times.front(),
                times[times.size() / 2], repeats);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The program's own application: its face and its icon, so that pictures look as the program does.
    ui::Application application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == u"--input") {
        conversion::RunResults results;
        if (!runInput(arguments[2], results)) return 1;
        // The station and its place as the window's plan takes them: the note's, else the table's.
        const conversion::InputPlan plan = conversion::planInput(arguments[2].toStdString());
        return render(results, arguments[2], arguments[3], plan.site,
                      QString::fromStdString(plan.station.name));
    }
    if (arguments.size() == 4 && arguments[1] == u"--generate")
        return render(generateResults(arguments[2].toLongLong()), QStringLiteral("generated.csv"),
                      arguments[3]);
    if ((arguments.size() == 3 || arguments.size() == 4) && arguments[1] == u"--time")
        return timeOpening(arguments[2].toLongLong(), arguments.size() == 4 ? arguments[3].toInt() : 5);
    if (arguments.size() == 6 && (arguments[1] == u"--picture" || arguments[1] == u"--check"))
        return picture(arguments, arguments[1] == u"--check");
    std::fprintf(stderr, "usage: cloudcover-chartshot --input INPUT PREFIX | --generate DAYS PREFIX | "
                         "--time DAYS [REPEATS] | --picture|--check INPUT LAT HEIGHT PICTURE\n");
    return 2;
}
