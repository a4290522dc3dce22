#pragma once

// The entry points of libcloudcover-plot.so, the figure writer that cloudcover-convert loads only when it
// is asked for a plot. Plain C++ with no Qt, so the converter can include it.

#include "conversion/RunResults.h"

#include <cstddef>

namespace chart {

// Changes whenever the layout of the results or these entries change, so a converter never hands its
// results to a plugin built from other sources.
inline constexpr long kPlotAbi =
    1'000'000L + long(sizeof(conversion::DayResult)) * 1'000L + long(sizeof(conversion::RunResults) % 1'000);

inline constexpr const char* kPlotAbiSymbol = "cloudcover_plot_abi";
inline constexpr const char* kWritePlotSymbol = "cloudcover_write_plot";

} // namespace chart

extern "C" {
// Returns chart::kPlotAbi as the plugin was built.
using CloudcoverPlotAbiFunction = long (*)();
// Writes the figure of results under title (UTF-8) to path, the format after its extension (.png, .svg,
// .pdf). Returns null on success, else the reason, valid until the next call. Needs no display.
using CloudcoverWritePlotFunction = const char* (*)(const conversion::RunResults* results, const char* title,
                                                    const char* path);
}
