#include "Converter.h"

#include "conversion/ConversionRun.h"
#include "platform/FileSystem.h"

#include <exception>
#include <new>
#include <ostream>

#ifndef CLOUDCOVER_VERSION
#define CLOUDCOVER_VERSION "unknown"
#endif

namespace cli {
namespace {

constexpr const char* kDefaultName = "cloudcover.csv";
constexpr const char* kNotFound = "The solar data file was not found,Attention!";

constexpr const char* kHelp =
    "Usage: cloudcover-convert [--name NAME] INPUT...\n"
    "Converts daily solar-exposure files into daily cloud-cover fractions.\n"
    "\n"
    "For each INPUT, writes NAME and AllNAME into the folder of INPUT:\n"
    "  NAME     day, month, year and the day's cloud-cover fraction\n"
    "  AllNAME  day, month, year, the day's exposure and its fraction\n"
    "\n"
    "Options:\n"
    "  --name NAME  name of the cloud cover file (default: cloudcover.csv)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit codes:\n"
    "  0  every input was converted\n"
    "  1  at least one input failed; each failure is one line 'INPUT: message' on stderr\n"
    "  2  the command line was wrong\n";

struct Options {
    std::string name = kDefaultName;
    std::vector<std::string> inputs;
};

int usageError(std::ostream& err, const std::string& message) {
    err << "cloudcover-convert: " << message << "\n"
        << "Try 'cloudcover-convert --help' for more information.\n";
    return kExitUsage;
}

// Converts one input; returns the error message, or an empty text on success.
std::string convertOne(const std::string& input, const std::string& name) {
    try {
        const std::string directory(platform::directoryWithSeparator(input));
        if (!conversion::RunConversion(input, directory, name)) return kNotFound;
        return {};
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace

int runConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 bool showProgress) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            out << kHelp;
            return kExitSuccess;
        } else if (argument == "--version") {
            out << "cloudcover-convert " << CLOUDCOVER_VERSION << "\n";
            return kExitSuccess;
        } else if (argument == "--name") {
            if (i + 1 == arguments.size()) return usageError(err, "option '--name' needs a value");
            options.name = arguments[++i];
        } else if (argument.starts_with("--name=")) {
            options.name = argument.substr(7);
        } else {
            return usageError(err, "unknown option '" + argument + "'");
        }
    }
    if (options.inputs.empty()) return usageError(err, "no input file given");
    if (options.name.empty()) return usageError(err, "the output name is empty");

    const bool progress = showProgress && options.inputs.size() > 1;
    const std::size_t total = options.inputs.size();
    int exitCode = kExitSuccess;
    for (std::size_t i = 0; i < total; ++i) {
        const std::string& input = options.inputs[i];
        // The progress line is overwritten by the next one and cleared before anything else is said.
        if (progress) err << "\r\033[K[" << i + 1 << "/" << total << "] " << input << std::flush;
        const std::string error = convertOne(input, options.name);
        if (progress) err << "\r\033[K" << std::flush;
        if (error.empty()) {
            const std::string directory(platform::directoryWithSeparator(input));
            out << input << ": wrote " << directory << options.name << " and " << directory << "All"
                << options.name << "\n";
        } else {
            err << input << ": " << error << "\n";
            exitCode = kExitConversionFailed;
        }
    }
    return exitCode;
}

} // namespace cli
