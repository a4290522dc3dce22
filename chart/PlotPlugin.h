#pragma once

// The entry points of libcloudcover-plot.so, the figure writer that cloudcover-convert loads only when it
// is asked for a plot. Plain C++ with no Qt, so the converter can include it.

#include "conversion/RunResults.h"
#include "conversion/SolarRadiation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace chart {

// Changes whenever the layout of the results or these entries change, so a converter never hands its
// results to a plugin built from other sources.
inline constexpr long kPlotAbi =
    5'000'000L + long(sizeof(conversion::DayList)) * 1'000L + long(sizeof(conversion::RunResults) % 1'000);

// The formats a figure is written in, by its file name's extension in lower case.
inline constexpr std::array<std::string_view, 3> kPlotFormats = {"png", "svg", "pdf"};
inline bool isPlotFormat(std::string_view extension) {
    return std::find(kPlotFormats.begin(), kPlotFormats.end(), extension) != kPlotFormats.end();
}

inline constexpr const char* kPlotAbiSymbol = "cloudcover_plot_abi";
inline constexpr const char* kRenderPlotSymbol = "cloudcover_render_plot";

} // namespace chart

extern "C" {
// Returns chart::kPlotAbi as the plugin was built.
using CloudcoverPlotAbiFunction = long (*)();
// Draws the figure of results, with the clear-sky curve at site unless it is null, under title (UTF-8) as the
// bytes of a file of format ("png", "svg", "pdf"), which the host writes itself, so that the plot is replaced
// like every other output. Returns null and sets bytes and size on success, else the reason; either stays
// valid until the next call. Needs no display. Takes the days: once it has read them it releases their
// memory (results->days.releaseDays()) before drawing, as a long record's days outweigh the whole figure.
using CloudcoverRenderPlotFunction = const char* (*)(conversion::RunResults* results,
                                                     const conversion::solar::Site* site, const char* title,
                                                     const char* format, const char** bytes,
                                                     std::size_t* size);
}
