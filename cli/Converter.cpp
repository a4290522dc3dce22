#include "Converter.h"

#include "PlotLoader.h"
#include "conversion/ConversionRun.h"
#include "conversion/DayDetails.h"
#include "conversion/InputSource.h"
#include "conversion/OutputNames.h"
#include "conversion/RunSummary.h"
#include "conversion/StationDetails.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <tuple>

#ifndef CLOUDCOVER_VERSION
#define CLOUDCOVER_VERSION "unknown"
#endif

namespace cli {
namespace {

constexpr const char* kDefaultName = "cloudcover.csv";

constexpr const char* kHelp =
    "Usage: cloudcover-convert [--name NAME] [--output-dir DIR] [--plot FILE] [--summary]\n"
    "                          INPUT...\n"
    "       cloudcover-convert --reference clear-sky [--latitude DEG] [--elevation M] INPUT...\n"
    "Converts daily solar-exposure files into daily cloud-cover fractions.\n"
    "\n"
    "For each INPUT (a CSV file, or a downloaded zip archive holding one), writes\n"
    "NAME and AllNAME into the folder of INPUT (or into DIR):\n"
    "  NAME     day, month, year and the day's cloud-cover fraction\n"
    "  AllNAME  day, month, year, the day's exposure and its fraction\n"
    "The fraction is the day's share of its clear-sky reference: 1 = clear,\n"
    "0 = overcast (the other way round from oktas).\n"
    "The two files are replaced together: when either cannot be written (a full\n"
    "disk, say), both keep what they held before.\n"
    "\n"
    "Options:\n"
    "  --name NAME  name of the cloud cover file (default: cloudcover.csv): a file\n"
    "               name, not a path; {stem} in it stands for the INPUT's file\n"
    "               name without its last extension\n"
    "  --output-dir DIR\n"
    "               write the files into the folder DIR, which must exist, instead\n"
    "               of beside each INPUT; a relative --plot FILE goes there too\n"
    "  --plot FILE  also write the chart of each input to FILE (.svg, .png or .pdf;\n"
    "               {stem} as in --name, and needed for several inputs); a\n"
    "               relative FILE is taken from the working folder\n"
    "  --details FILE  also write a per-day CSV for analysis to FILE ({stem} as in\n"
    "               --name): date, exposure, day kind, capped, reference, fraction,\n"
    "               and with a latitude Ra, clear-sky exposure, clearness index, day\n"
    "               length, sunshine hours and cloud cover in oktas\n"
    "  --summary    print one line of key=value counts for each input converted,\n"
    "               instead of the line that names the files written\n"
    "  --reference monthly|clear-sky\n"
    "               what a day's exposure is divided by: monthly (the default) is\n"
    "               its calendar month's reference from the file's high values;\n"
    "               clear-sky is the day's clear-sky exposure at the station\n"
    "               (FAO-56: Rso = (0.75 + 2e-5 z) Ra), which needs its latitude\n"
    "  --latitude DEG   the station's latitude in decimal degrees, south negative\n"
    "               (default: from the download's note)\n"
    "  --elevation M    the station's height above sea level in metres (default:\n"
    "               from the note, else 0)\n"
    "  --wait SECONDS  how long to wait for another run writing the same pair\n"
    "               (default: 30); it is named on stderr after a second\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Example, one pair of files for each station file in a folder:\n"
    "  cloudcover-convert --name '{stem}-cloudcover.csv' *.csv\n"
    "\n"
    "Before anything is converted, every file the call would write is checked:\n"
    "when one would be written twice, or over an input, nothing is written.\n"
    "An input is refused, and nothing written for it, when it is no text file (a\n"
    "NUL or another control character in a line), when a line is longer than\n"
    "1 MiB, or when the file changes while it is being read.\n"
    "\n"
    "Messages on stderr:\n"
    "  INPUT: message                this input failed (e.g. 'INPUT: No such file')\n"
    "  INPUT:LINE: message           this input failed at that line of its text\n"
    "  INPUT: warning: message       this input was converted, but its fractions are\n"
    "                                doubtful (a month's reference rests on too few\n"
    "                                values, or more than 10% of days are capped)\n"
    "  cloudcover-convert: message   the command line was wrong\n"
    "\n"
    "Exit codes:\n"
    "  0  every input was converted\n"
    "  1  at least one input failed (the others were converted), or the results\n"
    "     could not be printed\n"
    "  2  the command line was wrong (an unknown option, an output name that is no\n"
    "     file name, a missing DIR, files that clash); nothing was written\n";

constexpr std::string_view kStem = "{stem}";

struct Options {
    std::string name = kDefaultName;
    bool clearSky = false;
    std::optional<double> latitude;
    std::optional<double> elevation;
    std::vector<std::string> inputs;
    std::optional<std::string> plot;
    std::optional<std::string> details;
    std::optional<std::string> outputDirectory;
    bool summary = false;
    std::optional<double> wait; // seconds, for another run's pair
};

// One input and every file it writes.
struct Job {
    std::string input;
    std::string name;
    std::string directory; // of the pair, ending in a separator (empty for the working folder)
    std::string cloudCover;
    std::string combined;
    std::string plot; // empty without --plot
    conversion::ReferenceChoice reference;
    std::string details; // empty without --details
    std::optional<conversion::solar::Site> site;

    // What the plan checks before anything is written: a new kind of output is one more line here.
    std::vector<std::string> writes() const {
        std::vector<std::string> files = {cloudCover, combined};
        if (!plot.empty()) files.push_back(plot);
        if (!details.empty()) files.push_back(details);
        return files;
    }
};

int usageError(std::ostream& err, const std::string& message) {
    err << "cloudcover-convert: " << message << "\n"
        << "Try 'cloudcover-convert --help' for more information.\n";
    return kExitUsage;
}

// Reads the value of a place option; an empty text when it is fine, else the usage error.
std::string placeOption(const std::string& option, const std::string& text, double lowest, double highest,
                        std::optional<double>& value) {
    value = conversion::DecimalOf(text);
    if (!value || *value < lowest || *value > highest) {
        value.reset();
        return "option '" + option + "' needs a number from " + std::to_string(int(lowest)) + " to " +
               std::to_string(int(highest)) + ", not '" + platform::printable(text) + "'";
    }
    return {};
}

// The station's place for the clear-sky reference, the details and the plot: the command line first, then
// the download's note. Empty when no latitude is known.
std::optional<conversion::solar::Site> siteOf(const Options& options, const std::string& input) {
    if (options.latitude && options.elevation)
        return conversion::solar::Site{*options.latitude, *options.elevation};
    const std::optional<std::string> note = conversion::FindNoteText(input);
    return conversion::SiteOf(conversion::ParseStationDetails(note ? *note : ""), options.latitude,
                              options.elevation);
}

// A path as the terminal is shown it: names come from whoever made the files, and a line break or an
// escape sequence in one must neither split a line nor drive the terminal.
std::string shown(const std::string& path) {
    return platform::printable(path);
}

std::string quoted(const std::string& path) {
    // Built by appending: GCC 12 for Windows warns falsely about "'" + a temporary string.
    std::string text(1, '\'');
    text += shown(path);
    text += '\'';
    return text;
}

// The write plan: one line for each file that would be written twice (by two inputs, or twice by one) and
// for each file that is an input; empty when every file the call writes is written once and destroys no
// input. An input that is not there writes nothing (it fails on its own), so it clashes with nothing.
std::vector<std::string> clashesOf(const std::vector<Job>& jobs) {
    std::vector<bool> present(jobs.size());
    std::vector<platform::FileKey> inputKeys(jobs.size());
    std::map<platform::FileKey, std::size_t> inputs; // the first input found at each place
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        present[i] = platform::fileExists(jobs[i].input);
        if (!present[i]) continue;
        inputKeys[i] = platform::fileKeyOf(jobs[i].input);
        inputs.try_emplace(inputKeys[i], i);
    }
    std::map<platform::FileKey, std::vector<std::size_t>> writers;
    std::vector<std::pair<platform::FileKey, std::string>> outputs; // in the order they are first named
    std::vector<std::string> clashes;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!present[i]) continue;
        for (const std::string& output : jobs[i].writes()) {
            const platform::FileKey key = platform::fileKeyOf(output);
            auto [writer, fresh] = writers.try_emplace(key);
            if (fresh) outputs.emplace_back(key, output);
            writer->second.push_back(i);
            if (const auto input = inputs.find(key); input != inputs.end())
                clashes.push_back(quoted(jobs[i].input) + " would write " + quoted(output) +
                                  ", which is the input " + quoted(jobs[input->second].input));
        }
    }
    for (const auto& [key, path] : outputs) {
        const std::vector<std::size_t>& by = writers[key];
        if (by.size() < 2) continue;
        if (std::all_of(by.begin(), by.end(), [&](std::size_t i) { return i == by.front(); })) {
            clashes.push_back(quoted(path) + " would be written twice by " + quoted(jobs[by.front()].input));
            continue;
        }
        std::string line = quoted(path) + " would be written by ";
        for (std::size_t k = 0; k < by.size(); ++k) {
            if (k > 0) line += k + 1 == by.size() ? " and " : ", ";
            line += quoted(jobs[by[k]].input);
        }
        clashes.push_back(line);
    }
    return clashes;
}

// Converts one input; returns the error line for stderr, or an empty text on success. An error that
// a line of the input caused names it the way compilers do, so that an editor can jump there.
std::string convertOne(const Job& job, bool keepDays, std::optional<conversion::ConvertedInput>& converted) {
    try {
        converted = conversion::ConvertInput(job.input, job.directory, job.name,
                                             {.reference = job.reference, .keepDays = keepDays});
        return {};
    } catch (const std::bad_alloc&) {
        return shown(job.input) + ": Out of memory";
    } catch (const platform::Exception& error) {
        if (error.lineNumber() > 0)
            return shown(job.input) + ":" + std::to_string(error.lineNumber()) + ": " + error.what();
        return shown(job.input) + ": " + error.what();
    } catch (const std::exception& error) {
        return shown(job.input) + ": " + error.what();
    }
}

// The chart's title: the input's name, and the station when the download tells it.
std::string plotTitle(const conversion::InputSource& source) {
    if (source.station.name.empty()) return source.displayName;
    std::string title = source.displayName + " \u2013 " + source.station.name;
    if (!source.station.number.empty()) title += " (" + source.station.number + ")";
    return title;
}

// The folder as the start of a path: with a separator at its end.
std::string asDirectory(const std::string& folder) {
    if (folder.empty() || platform::os::isPathSeparator(folder.back())) return folder;
    return folder + "/";
}

// Refuses what no plan can mend before any input is looked at: a folder that is not there, and one plot
// file named for several inputs.
std::string checkOptions(const Options& options) {
    if (options.outputDirectory && !platform::os::isDirectory(*options.outputDirectory))
        return "the output folder " + quoted(*options.outputDirectory) + " is not an existing folder";
    if (options.plot && options.inputs.size() > 1 && options.plot->find(kStem) == std::string::npos)
        return "one plot file " + quoted(*options.plot) + " for " + std::to_string(options.inputs.size()) +
               " inputs: put {stem} in its name, for example --plot '{stem}.svg'";
    return {};
}

Job planJob(const Options& options, const std::string& input) {
    Job job;
    job.input = input;
    job.name = conversion::expandName(options.name, input);
    // A stem is a file name already, but one such as ".." is not a name to write to.
    try {
        conversion::checkOutputName(job.name);
    } catch (const conversion::OutputNameError& error) {
        throw conversion::OutputNameError(shown(input) + ": " + error.what());
    }
    job.directory =
        options.outputDirectory ? asDirectory(*options.outputDirectory) : conversion::outputFolderOf(input);
    job.cloudCover = job.directory + job.name;
    job.combined = job.directory + conversion::combinedName(job.name);
    if (options.plot) {
        job.plot = conversion::expandName(*options.plot, input);
        if (options.outputDirectory && platform::isRelativePath(job.plot))
            job.plot = asDirectory(*options.outputDirectory) + job.plot;
    }
    if (options.clearSky || options.details || options.plot) job.site = siteOf(options, input);
    if (options.clearSky) job.reference.clearSky = job.site;
    if (options.details) {
        job.details = conversion::expandName(*options.details, input);
        if (options.outputDirectory && platform::isRelativePath(job.details))
            job.details = asDirectory(*options.outputDirectory) + job.details;
    }
    return job;
}

// What a successful input says on stdout when no summary is asked for.
std::string wroteLine(const Job& job, bool plotWritten) {
    const std::string wrote = shown(job.input) + ": wrote " + shown(job.cloudCover);
    if (!plotWritten) return wrote + " and " + shown(job.combined);
    return wrote + ", " + shown(job.combined) + " and " + shown(job.plot);
}

int convertAll(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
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
        } else if (argument == "--plot") {
            if (i + 1 == arguments.size()) return usageError(err, "option '--plot' needs a value");
            options.plot = arguments[++i];
        } else if (argument.starts_with("--plot=")) {
            options.plot = argument.substr(7);
        } else if (argument == "--details") {
            if (i + 1 == arguments.size()) return usageError(err, "option '--details' needs a value");
            options.details = arguments[++i];
        } else if (argument.starts_with("--details=")) {
            options.details = argument.substr(10);
        } else if (argument == "--output-dir") {
            if (i + 1 == arguments.size()) return usageError(err, "option '--output-dir' needs a value");
            options.outputDirectory = arguments[++i];
        } else if (argument.starts_with("--output-dir=")) {
            options.outputDirectory = argument.substr(13);
        } else if (argument == "--wait" || argument.starts_with("--wait=")) {
            if (argument == "--wait" && i + 1 == arguments.size())
                return usageError(err, "option '--wait' needs a value");
            const std::string value = argument == "--wait" ? arguments[++i] : argument.substr(7);
            if (const std::string error = placeOption("--wait", value, 0, 86400, options.wait);
                !error.empty())
                return usageError(err, error);
        } else if (argument == "--summary") {
            options.summary = true;
        } else if (argument == "--reference" || argument.starts_with("--reference=")) {
            if (argument == "--reference" && i + 1 == arguments.size())
                return usageError(err, "option '--reference' needs a value");
            const std::string value = argument == "--reference" ? arguments[++i] : argument.substr(12);
            if (value != "monthly" && value != "clear-sky")
                return usageError(err, "option '--reference' takes monthly or clear-sky, not '" +
                                           platform::printable(value) + "'");
            options.clearSky = value == "clear-sky";
        } else if (argument == "--latitude" || argument.starts_with("--latitude=") ||
                   argument == "--elevation" || argument.starts_with("--elevation=")) {
            const bool isLatitude = argument.starts_with("--latitude");
            const std::string option = isLatitude ? "--latitude" : "--elevation";
            if (argument == option && i + 1 == arguments.size())
                return usageError(err, "option '" + option + "' needs a value");
            const std::string value =
                argument == option ? arguments[++i] : argument.substr(option.size() + 1);
            const std::string error = isLatitude ? placeOption(option, value, -90, 90, options.latitude)
                                                 : placeOption(option, value, -500, 9000, options.elevation);
            if (!error.empty()) return usageError(err, error);
        } else {
            return usageError(err, "unknown option '" + argument + "'");
        }
    }
    if (options.inputs.empty()) return usageError(err, "no input file given");
    // {stem} never changes the extension, so the name is judged before it is expanded.
    if (options.plot)
        if (const std::string error = checkPlotFileName(*options.plot); !error.empty())
            return usageError(err, error);
    if (const std::string error = checkOptions(options); !error.empty()) return usageError(err, error);

    std::vector<Job> jobs;
    try {
        conversion::checkOutputName(options.name);
        for (const std::string& input : options.inputs)
            jobs.push_back(planJob(options, input));
    } catch (const conversion::OutputNameError& error) {
        return usageError(err, error.what());
    }
    for (const Job& job : jobs)
        // An input that is not there fails on its own later.
        if (options.clearSky && !job.reference.clearSky && platform::fileExists(job.input))
            return usageError(err,
                              shown(job.input) +
                                  ": '--reference clear-sky' needs the station's latitude; no note beside "
                                  "the input gives it, so give it with --latitude");
    if (const std::vector<std::string> clashes = clashesOf(jobs); !clashes.empty()) {
        for (const std::string& clash : clashes)
            err << "cloudcover-convert: " << clash << "\n";
        err << "cloudcover-convert: nothing was written; give each input its own output name, for example "
               "--name '{stem}-cloudcover.csv'\n";
        return kExitUsage;
    }

    for (const Job& job : jobs)
        for (const std::string& output : job.writes())
            if (const std::string planted = platform::plantedLinkError(output); !planted.empty()) {
                err << "cloudcover-convert: " << planted << "\ncloudcover-convert: nothing was written\n";
                return kExitUsage;
            }

    // Another run writing the same pair is waited for, said after a second and given up on after --wait.
    const double waitSeconds = options.wait.value_or(30);
    platform::setPairWait({.limit = std::chrono::milliseconds(static_cast<std::int64_t>(waitSeconds * 1000)),
                           .onWaiting = [&err, waitSeconds](const std::string& first,
                                                            const std::string& second, std::uint64_t holder) {
                               err << "cloudcover-convert: waiting for "
                                   << (holder != 0 ? "process " + std::to_string(holder) : "another process")
                                   << ", which holds " << quoted(first) << " and " << quoted(second)
                                   << " locked; giving up after " << waitSeconds << " s (--wait)"
                                   << std::endl;
                           }});
    platform::setCommitRepairNotice(
        [&err](const std::string& line) { err << "cloudcover-convert: " << line << std::endl; });
    struct ResetWait {
        ~ResetWait() {
            platform::setPairWait({});
            platform::setCommitRepairNotice({});
        }
    } resetWait;

    const platform::BatchOfFiles batch; // each output folder listed once for stale files
    const bool progress = showProgress && jobs.size() > 1;
    const std::size_t total = jobs.size();
    int exitCode = kExitSuccess;
    for (std::size_t i = 0; i < total; ++i) {
        const Job& job = jobs[i];
        // The progress line is overwritten by the next one and cleared before anything else is said.
        if (progress) err << "\r\033[K[" << i + 1 << "/" << total << "] " << shown(job.input) << std::flush;
        std::optional<conversion::ConvertedInput> converted;
        // Every run is judged by its months and summed up as it goes; only the chart and the details need
        // its days.
        const std::string error = convertOne(job, options.plot || options.details, converted);
        if (progress) err << "\r\033[K" << std::flush;
        if (!error.empty()) {
            err << error << "\n";
            exitCode = kExitConversionFailed;
            continue;
        }
        conversion::RunResults& results = converted->results;
        const conversion::InputSource& source = converted->source;
        for (const std::string& doubt : conversion::doubtsAbout(results, !job.reference.clearSky))
            err << shown(job.input) << ": warning: " << doubt << "\n";
        if (options.details) {
            try {
                conversion::WriteDayDetails(job.details, results, job.site, options.clearSky);
            } catch (const platform::Exception& error) {
                err << shown(job.input) << ": " << error.what() << "\n";
                exitCode = kExitConversionFailed;
            }
        }
        // A plot that fails leaves the conversion's own files as written.
        bool plotWritten = false;
        if (options.plot) {
            const std::string plotError = writePlot(results, job.site, plotTitle(source), job.plot);
            plotWritten = plotError.empty();
            if (!plotWritten) {
                err << shown(job.input) << ": " << plotError << "\n";
                exitCode = kExitConversionFailed;
            }
        }
        // A script reading the summary gets nothing else on stdout; the summary names the input.
        if (options.summary)
            out << conversion::formatSummaryLine(conversion::summarize(results), job.input, source.station)
                << "\n";
        else
            out << wroteLine(job, plotWritten) << "\n";
    }
    return exitCode;
}

} // namespace

int runConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 bool showProgress) {
    const int exitCode = convertAll(arguments, out, err, showProgress);
    // Results that never reached their reader (a full disk behind stdout) are a failure, though every file
    // was written.
    out.flush();
    if (!out) err << "cloudcover-convert: the results could not be written to the standard output\n";
    err.flush();
    if ((!out || !err) && exitCode == kExitSuccess) return kExitConversionFailed;
    return exitCode;
}

} // namespace cli
