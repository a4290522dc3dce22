#include "PlotLoader.h"

#include "PlotPlugin.h"
#include "conversion/OwnOutputs.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

namespace cli {
namespace {

const std::string kPluginName = platform::os::Library::fileName("cloudcover-plot");

struct Plugin {
    platform::os::Library library;
    CloudcoverRenderPlotFunction render = nullptr;
    std::string error;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool exists(const std::string& path) {
    platform::os::FileStatus status;
    return platform::os::statusOf(path, status);
}

// A plugin stays loaded for the life of the process: Qt cannot be unloaded once started.
const Plugin& load(const std::string& path) {
    static std::map<std::string, Plugin> loaded;
    const auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    Plugin& plugin = loaded[path];
    if (path.empty()) {
        plugin.error = "Cannot write the plot: the plot module " + kPluginName +
                       " is not installed (it comes with the desktop program)";
        return plugin;
    }
    std::string reason;
    if (!plugin.library.load(path, reason)) {
        plugin.error = "Cannot load the plot module: " + reason;
        return plugin;
    }
    const auto contract =
        reinterpret_cast<CloudcoverPlotContractFunction>(plugin.library.symbol(kPlotContractSymbol));
    plugin.render = reinterpret_cast<CloudcoverRenderPlotFunction>(plugin.library.symbol(kRenderPlotSymbol));
    const char* theirs = contract ? contract() : nullptr;
    if (!theirs || !plugin.render || std::string_view(theirs) != kPlotContract) {
        plugin.render = nullptr;
        plugin.error = "Cannot load the plot module " + platform::printable(path) +
                       ": it belongs to another version of cloudcover";
    }
    return plugin;
}

std::string plotFormatOf(const std::string& path) {
    const std::string name(platform::fileName(path));
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : lowerCase(name.substr(dot + 1));
}

} // namespace

std::string checkPlotFileName(const std::string& path) {
    const std::string format = plotFormatOf(path);
    if (conversion::isFigureFormat(format)) return {};
    return "the plot file '" + platform::printable(path) + "' must end in .svg, .png or .pdf";
}

std::string findPlotPlugin() {
    if (const char* configured = std::getenv("CLOUDCOVER_PLOT_PLUGIN"); configured && *configured)
        return configured;
    const std::string installed =
        platform::os::programFolder() + CLOUDCOVER_PLOT_FROM_BINDIR + "/" + kPluginName;
    if (exists(installed)) return installed;
#ifdef CLOUDCOVER_PLOT_BUILD_PATH
    if (exists(CLOUDCOVER_PLOT_BUILD_PATH)) return CLOUDCOVER_PLOT_BUILD_PATH;
#endif
    return {};
}

std::string writePlot(conversion::RunResults& results, const std::optional<conversion::solar::Site>& site,
                      const std::string& subject, const std::string& path, const PlotOptions& options) {
    return writePlot(results, site, subject, path, findPlotPlugin(), options);
}

std::string writePlot(conversion::RunResults& results, const std::optional<conversion::solar::Site>& site,
                      const std::string& subject, const std::string& path, const std::string& pluginPath,
                      const PlotOptions& options) {
    const Plugin& plugin = load(pluginPath);
    if (!plugin.render) return plugin.error;
    const char* bytes = nullptr;
    std::size_t size = 0;
    if (const char* error = plugin.render(&results, site ? &*site : nullptr, subject.c_str(),
                                          plotFormatOf(path).c_str(), &options, &bytes, &size))
        return error;
    // Through a temporary file and a rename, as the pair is: a failed write leaves the earlier plot whole.
    try {
        platform::ReplacingFile file(path);
        file.write(std::string_view(bytes, size));
        file.commit();
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return {};
}

} // namespace cli
