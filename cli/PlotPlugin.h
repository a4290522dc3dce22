#pragma once

// The contract of libcloudcover-plot.so (plot/), the figure writer that cloudcover-convert loads only when
// it is asked for a plot: the loader owns it, the plugin keeps it. Plain C++ with no Qt.

#include "conversion/FigureRequest.h"
#include "conversion/RunResults.h"
#include "conversion/SolarRadiation.h"

#include <cstddef>
#include <string_view>

// C++ objects cross the plugin's C entry, so both sides must be built from the same headers by the same
// compiler and library: the build hands both the digest of the headers that define those objects
// (CLOUDCOVER_PLOT_HEADERS), and the contract adds the compiler's and the C++ library's versions and the
// objects' sizes. A plugin whose contract differs in any of these is refused, never called.
#ifndef CLOUDCOVER_PLOT_HEADERS
#error "CLOUDCOVER_PLOT_HEADERS is set by the build (cli/CMakeLists.txt)"
#endif

namespace cli {

#define CLOUDCOVER_PLOT_TEXT(x) #x
#define CLOUDCOVER_PLOT_NUMBER(x) CLOUDCOVER_PLOT_TEXT(x)
#if defined(__GLIBCXX__)
#define CLOUDCOVER_PLOT_LIBRARY "libstdc++ " CLOUDCOVER_PLOT_NUMBER(__GLIBCXX__)
#elif defined(_LIBCPP_VERSION)
#define CLOUDCOVER_PLOT_LIBRARY "libc++ " CLOUDCOVER_PLOT_NUMBER(_LIBCPP_VERSION)
#else
#define CLOUDCOVER_PLOT_LIBRARY "another C++ library"
#endif

// What the figure is asked to be beyond its data: --plot-size, --dpi, --plot-title and --plot-range.
struct PlotOptions {
    conversion::FigureSize size = conversion::kDefaultFigureSize;
    int dpi = conversion::kDefaultDpi;
    const char* title = nullptr; // UTF-8, the whole title; none for the subject and the reference
    bool dataRange = false;      // the heat map's colours span the months' means, not 0 to 1
};

inline constexpr const char* kPlotContract = "plot contract 7; headers " CLOUDCOVER_PLOT_HEADERS
                                             "; compiler " __VERSION__ "; " CLOUDCOVER_PLOT_LIBRARY;

inline constexpr const char* kPlotContractSymbol = "cloudcover_plot_contract";
inline constexpr const char* kRenderPlotSymbol = "cloudcover_render_plot";

} // namespace cli

extern "C" {
// Returns cli::kPlotContract as the plugin was built.
using CloudcoverPlotContractFunction = const char* (*)();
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
