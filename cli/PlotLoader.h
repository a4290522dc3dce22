#pragma once

#include "cli/PlotPlugin.h"
#include "conversion/RunResults.h"
#include "conversion/SolarRadiation.h"

#include <optional>

#include <string>

namespace cli {

// Empty when a --plot file name ends in .svg, .png or .pdf (any case), else the usage message.
std::string checkPlotFileName(const std::string& path);

// Writes the figure of results (with the clear-sky curve at site, when there is one) under the title that
// names subject, or the options' own, at the options' size, to path through the plot plugin, which is loaded
// on the first call only, so a converter that plots nothing never loads Qt. Returns an empty text on success,
// else the reason (the plugin cannot be found or loaded, or the figure cannot be written). The days of
// results are let go once drawn; the rest stays.
std::string writePlot(conversion::RunResults& results, const std::optional<conversion::solar::Site>& site,
                      const std::string& subject, const std::string& path, const PlotOptions& options = {});

// The same with the plugin at pluginPath instead of where the converter looks for it.
std::string writePlot(conversion::RunResults& results, const std::optional<conversion::solar::Site>& site,
                      const std::string& subject, const std::string& path, const std::string& pluginPath,
                      const PlotOptions& options = {});

// Where writePlot() looks for the plugin, in order: CLOUDCOVER_PLOT_PLUGIN when set, the installed place
// relative to the executable (LIBDIR/cloudcover/ beside BINDIR), then the build tree's.
std::string findPlotPlugin();

} // namespace cli
