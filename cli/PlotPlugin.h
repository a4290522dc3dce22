#pragma once

// The contract of libcloudcover-plot.so (plot/), the figure writer that cloudcover-convert loads only when
// it is asked for a plot: the loader owns it, the plugin keeps it. Plain C++ with no Qt.

#include "conversion/FigureRequest.h"
#include "conversion/RunResults.h"
#include "conversion/SolarRadiation.h"

#include <cstddef>
#include <string_view>

namespace cli {

// What the figure is asked to be beyond its data: --plot-size, --dpi, --plot-title and --plot-range.
struct PlotOptions {
    conversion::FigureSize size = conversion::kDefaultFigureSize;
    int dpi = conversion::kDefaultDpi;
    const char* title = nullptr; // UTF-8, the whole title; none for the subject and the reference
    bool dataRange = false;      // the heat map's colours span the months' means, not 0 to 1
};

// Changes whenever the layout of the results or these entries change, so a converter never hands its
// results to a plugin built from other sources.
inline constexpr long kPlotAbi = 6'000'000L + long(sizeof(conversion::DayList)) * 1'000L +
                                 long(sizeof(conversion::RunResults) % 1'000) +
                                 long(sizeof(PlotOptions)) * 10'000'000L;

inline constexpr const char* kPlotAbiSymbol = "cloudcover_plot_abi";
inline constexpr const char* kRenderPlotSymbol = "cloudcover_render_plot";

} // namespace cli

extern "C" {
// Returns cli::kPlotAbi as the plugin was built.
using CloudcoverPlotAbiFunction = long (*)();
// Draws the figure of results, with the clear-sky curve at site unless it is null, under the title that names
// subject (UTF-8) or the options' own, at the options' size, as the bytes of a file of format ("png", "svg",
// "pdf"), which the host writes itself, so that the plot is replaced like every other output. Returns null
// and sets bytes and size on success, else the reason; either stays valid until the next call. Needs no
// display. Takes the days: once it has read them it releases their memory (results->days.releaseDays())
// before drawing, as a long record's days outweigh the whole figure.
using CloudcoverRenderPlotFunction = const char* (*)(conversion::RunResults* results,
                                                     const conversion::solar::Site* site, const char* subject,
                                                     const char* format, const cli::PlotOptions* options,
                                                     const char** bytes, std::size_t* size);
}
