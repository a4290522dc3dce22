#include "PlotLoader.h"

#include "chart/PlotPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

namespace cli {
namespace {

constexpr const char* kPluginName = "libcloudcover-plot.so";

struct Plugin {
    void* handle = nullptr;
    CloudcoverWritePlotFunction write = nullptr;
    std::string error;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string executableDirectory() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size()) return {};
    path.resize(std::size_t(length));
    return path.substr(0, path.rfind('/') + 1);
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// A plugin stays loaded for the life of the process: Qt cannot be unloaded once started.
const Plugin& load(const std::string& path) {
    static std::map<std::string, Plugin> loaded;
    const auto found = loaded.find(path);
    if (found != loaded.end()) return found->second;
    Plugin& plugin = loaded[path];
    if (path.empty()) {
        plugin.error = "Cannot write the plot: the plot module " + std::string(kPluginName) +
                       " is not installed (it comes with the desktop program)";
        return plugin;
    }
    plugin.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin.handle) {
        const char* reason = ::dlerror();
        plugin.error = "Cannot load the plot module: " + std::string(reason ? reason : path);
        return plugin;
    }
    const auto abi =
        reinterpret_cast<CloudcoverPlotAbiFunction>(::dlsym(plugin.handle, chart::kPlotAbiSymbol));
    plugin.write =
        reinterpret_cast<CloudcoverWritePlotFunction>(::dlsym(plugin.handle, chart::kWritePlotSymbol));
    if (!abi || !plugin.write || abi() != chart::kPlotAbi) {
        plugin.write = nullptr;
        plugin.error =
            "Cannot load the plot module " + path + ": it belongs to another version of cloudcover";
    }
    return plugin;
}

} // namespace

std::string checkPlotFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : lowerCase(name.substr(dot));
    if (extension == ".svg" || extension == ".png" || extension == ".pdf") return {};
    return "the plot file '" + path + "' must end in .svg, .png or .pdf";
}

std::string findPlotPlugin() {
    if (const char* configured = std::getenv("CLOUDCOVER_PLOT_PLUGIN"); configured && *configured)
        return configured;
    const std::string installed = executableDirectory() + CLOUDCOVER_PLOT_FROM_BINDIR + "/" + kPluginName;
    if (exists(installed)) return installed;
#ifdef CLOUDCOVER_PLOT_BUILD_PATH
    if (exists(CLOUDCOVER_PLOT_BUILD_PATH)) return CLOUDCOVER_PLOT_BUILD_PATH;
#endif
    return {};
}

std::string writePlot(const conversion::RunResults& results, const std::string& title,
                      const std::string& path) {
    return writePlot(results, title, path, findPlotPlugin());
}

std::string writePlot(const conversion::RunResults& results, const std::string& title,
                      const std::string& path, const std::string& pluginPath) {
    const Plugin& plugin = load(pluginPath);
    if (!plugin.write) return plugin.error;
    const char* error = plugin.write(&results, title.c_str(), path.c_str());
    return error ? std::string(error) : std::string();
}

} // namespace cli
