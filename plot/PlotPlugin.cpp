#include "cli/PlotPlugin.h"

#include "chart/ChartData.h"
#include "chart/ChartFigure.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QByteArray>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

// The two entry points are all the module shows; everything it links in (Qt too) stays inside.
#ifdef _WIN32
#define CLOUDCOVER_PLOT_EXPORT __declspec(dllexport)
#else
#define CLOUDCOVER_PLOT_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::string g_error;
QByteArray g_bytes;

// The figure is a widget tree, which needs an application object. A host without one (the converter) gets
// one on the offscreen platform: the plot is only ever written to a file, so no display is wanted even when
// there is one. It lives until the process ends, as the host may plot several inputs.
const char* ensureApplication() {
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return "Cannot draw the chart: the program has no graphical application object";
        return nullptr;
    }
    static int argc = 3;
    static char program[] = "cloudcover-plot";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {program, platformOption, platform, nullptr};
    // Qt's notes about the session (no runtime folder, no session bus) mean nothing for a file written by
    // a command-line tool and would read like errors among its output; real failures come back as text.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    new QApplication(argc, argv);
    return nullptr;
}

// Qt draws with a pool of one thread a core, which would idle on for half a minute after the plot. Those
// threads carry the module's dynamic thread-local storage, which the leak checker cannot walk at exit on
// every C library; so the host is left with only its own threads between plots, whatever the plot gave.
struct DrawingThreadsJoined {
    DrawingThreadsJoined() = default;
    DrawingThreadsJoined(const DrawingThreadsJoined&) = delete;
    DrawingThreadsJoined& operator=(const DrawingThreadsJoined&) = delete;
    ~DrawingThreadsJoined() { QThreadPool::globalInstance()->waitForDone(); }
};

const char* fail(const std::string& message) {
    g_error = message;
    return g_error.c_str();
}

} // namespace

extern "C" {

CLOUDCOVER_PLOT_EXPORT const char* cloudcover_plot_contract() {
    return cli::kPlotContract;
}

CLOUDCOVER_PLOT_EXPORT const char* cloudcover_render_plot(conversion::RunResults* results,
                                                          const conversion::solar::Site* site,
                                                          const char* subject, const char* format,
                                                          const cli::PlotOptions* options, const char** bytes,
                                                          std::size_t* size) {
    try {
        if (!results || !subject || !format || !options || !bytes || !size)
            return fail("Cannot draw the chart: nothing to draw");
        if (!chart::kCanWriteSvg && QString::fromUtf8(format).toLower() == u"svg")
            return fail("Cannot write the plot as SVG: this build cannot write SVG; use .png or .pdf");
        const chart::ChartData data =
            chart::buildChartData(*results, site ? std::optional(*site) : std::nullopt);
        results->days.releaseDays();
        if (const char* error = ensureApplication()) return error;
        const DrawingThreadsJoined joined;
        const chart::FigureFormat figureFormat{options->size, options->dpi};
        QCustomPlot plot;
        plot.resize(chart::layoutSize(figureFormat));
        chart::buildFigure(plot, data, QString::fromUtf8(subject),
                           {.title = options->title ? QString::fromUtf8(options->title) : QString(),
                            .dataRange = options->dataRange});
        g_bytes.clear();
        const bool drawn = chart::renderFigure(plot, QString::fromUtf8(format), g_bytes, figureFormat);
        if (!drawn) return fail("Cannot draw the chart");
        *bytes = g_bytes.constData();
        *size = std::size_t(g_bytes.size());
        return nullptr;
    } catch (const std::bad_alloc&) {
        return fail("Out of memory");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

} // extern "C"
