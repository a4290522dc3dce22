#include "CallPlan.h"

#include "Converter.h"
#include "OrderedPool.h"
#include "PlotLoader.h"
#include "Shown.h"
#include "conversion/FigureRequest.h"
#include "conversion/Formatter.h"
#include "conversion/OutputNames.h"
#include "conversion/OwnOutputs.h"
#include "conversion/StationDetails.h"
#include "conversion/StationTable.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/System.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <map>
#include <ostream>

namespace cli {
namespace {

// What to change after a clash: the output name when only the pairs clash, else the options whose files do.
std::string clashAdvice(const std::vector<std::string_view>& options) {
    std::vector<std::string> others;
    for (const std::string_view option : options)
        if (option != "--name") others.push_back("the " + std::string(option) + " file");
    const std::string pairs =
        "give each input its own output name, for example --name '{stem}-cloudcover.csv'";
    if (others.empty()) return pairs;
    const std::string files = listed(others) + (others.size() > 1 ? " each" : "") +
                              " a name that no input and no other output of the call has";
    if (std::find(options.begin(), options.end(), "--name") == options.end()) return "give " + files;
    return pairs + ", and " + files;
}

// What each file the call writes is found to be, found once for every check of the plan: the jobs of
// inputs that are there only, as an input that is not there writes nothing.
using WriteKeys = std::map<std::string, platform::FileKey>;
WriteKeys keysOfWrites(const std::vector<Job>& jobs) {
    WriteKeys keys;
    for (const Job& job : jobs)
        if (job.plan.inputKey)
            for (const auto& [output, option] : job.writes())
                if (!keys.contains(output)) keys.emplace(output, platform::fileKeyOf(output));
    return keys;
}

// The write plan: one line for each file that would be written twice (by two inputs, or twice by one) and
// for each file that is an input; empty when every file the call writes is written once and destroys no
// input. An input that is not there writes nothing (it fails on its own), so it clashes with nothing.
// Where the call reads: the first input found at each place, and the notes beside CSV inputs, read for
// their details.
struct ReadPlaces {
    std::map<platform::FileKey, std::size_t> inputs;
    std::map<platform::FileKey, std::size_t> notes;
};

ReadPlaces readPlacesOf(const std::vector<Job>& jobs) {
    ReadPlaces places;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].plan.inputKey) continue;
        places.inputs.try_emplace(*jobs[i].plan.inputKey, i);
        if (const std::string note = conversion::notePathBeside(jobs[i].plan.input); !note.empty())
            if (const std::optional<platform::FileKey> key = platform::presentFileKeyOf(note))
                places.notes.try_emplace(*key, i);
    }
    return places;
}

// Each output written by more than one job, or twice by one.
struct Writers {
    std::map<platform::FileKey, std::vector<std::size_t>> jobs;
    std::vector<std::pair<platform::FileKey, std::string>> outputs;     // in the order they are first named
    std::map<platform::FileKey, std::vector<std::string_view>> namedBy; // the options naming each output
};

void addSharedOutputs(const std::vector<Job>& jobs, const Writers& writers, std::vector<std::string>& clashes,
                      const std::function<void(std::string_view)>& blame) {
    for (const auto& [key, path] : writers.outputs) {
        const std::vector<std::size_t>& by = writers.jobs.at(key);
        if (by.size() < 2) continue;
        for (const std::string_view option : writers.namedBy.at(key))
            blame(option);
        if (std::all_of(by.begin(), by.end(), [&](std::size_t i) { return i == by.front(); })) {
            clashes.push_back(quoted(path) + " would be written twice by " +
                              quoted(jobs[by.front()].plan.input));
            continue;
        }
        std::vector<std::string> names;
        for (const std::size_t i : by)
            names.push_back(quoted(jobs[i].plan.input));
        clashes.push_back(quoted(path) + " would be written by " + listed(names));
    }
}

std::vector<std::string> clashesOf(const std::vector<Job>& jobs, const WriteKeys& keys,
                                   std::vector<std::string_view>& options) {
    const ReadPlaces read = readPlacesOf(jobs);
    Writers writers;
    std::vector<std::string> clashes;
    const auto blame = [&options](std::string_view option) {
        if (std::find(options.begin(), options.end(), option) == options.end()) options.push_back(option);
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].plan.inputKey) continue;
        for (const auto& [output, option] : jobs[i].writes()) {
            const platform::FileKey& key = keys.at(output);
            auto [writer, fresh] = writers.jobs.try_emplace(key);
            if (fresh) writers.outputs.emplace_back(key, output);
            writer->second.push_back(i);
            writers.namedBy[key].push_back(option);
            if (const auto input = read.inputs.find(key); input != read.inputs.end()) {
                clashes.push_back(quoted(jobs[i].plan.input) + " would write " + quoted(output) +
                                  ", which is the input " + quoted(jobs[input->second].plan.input));
                blame(option);
            } else if (const auto note = read.notes.find(key); note != read.notes.end()) {
                clashes.push_back(quoted(jobs[i].plan.input) + " would write " + quoted(output) +
                                  ", which is the note read with " + quoted(jobs[note->second].plan.input));
                blame(option);
            }
        }
    }
    addSharedOutputs(jobs, writers, clashes, blame);
    return clashes;
}

// The existing files the plan would replace that this program cannot tell as its own outputs: a slip on
// the command line (a value forgotten, an input named where an output belongs) must not cost a file.
std::vector<std::string> foreignFilesOf(const std::vector<Job>& jobs, const WriteKeys& keys,
                                        unsigned threads) {
    std::vector<std::string> existing;
    std::vector<platform::FileKey> seen;
    for (const Job& job : jobs) {
        if (!job.plan.inputKey) continue;
        for (const auto& [output, option] : job.writes()) {
            const platform::FileKey& key = keys.at(output);
            if (!key.exists) continue;
            // A folder, a pipe or a device is refused by notRegularOutputsOf.
            platform::os::FileStatus status;
            if (!platform::os::statusOf(output, status) || status.kind != platform::os::FileKind::Regular)
                continue;
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            existing.push_back(output);
        }
    }
    // Each is told by the start of its own text.
    std::vector<char> isForeign(existing.size(), 0);
    runOnThreads(existing.size(), threads, [&](std::size_t i) {
        isForeign[i] = conversion::ownOutputOf(existing[i]) == conversion::OwnOutput::None;
    });
    std::vector<std::string> foreign;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (isForeign[i]) foreign.push_back(std::move(existing[i]));
    return foreign;
}

// The files the plan would write that are there and are no regular file (a folder, a pipe, a device):
// nothing can be put in their place. Refused with the words writing them would fail with, before the
// first pair of the call is written rather than after it.
std::vector<std::string> notRegularOutputsOf(const std::vector<Job>& jobs) {
    std::vector<std::string> refused;
    for (const Job& job : jobs) {
        if (!job.plan.inputKey) continue;
        for (const auto& [output, option] : job.writes()) {
            platform::os::FileStatus status;
            if (!platform::os::statusOf(output, status) || status.kind == platform::os::FileKind::Regular)
                continue;
            const std::string line =
                "Cannot create file \"" + shown(output) + "\". " +
                (status.kind == platform::os::FileKind::Directory ? platform::os::errorText(EISDIR)
                                                                  : std::string("It is not a regular file"));
            if (std::find(refused.begin(), refused.end(), line) == refused.end()) refused.push_back(line);
        }
    }
    return refused;
}

// Refuses what no plan can mend before any input is looked at: a folder that is not there, and one plot
// file named for several inputs.
std::optional<UsageError> checkOptions(const Options& options) {
    if (options.plan.folder && !platform::os::isDirectory(*options.plan.folder))
        return UsageError{"the output folder " + quoted(*options.plan.folder) + " is not an existing folder"};
    if (options.plan.plot && options.inputs.size() > 1 &&
        options.plan.plot->find(conversion::kStem) == std::string::npos)
        return UsageError{"one plot file " + quoted(*options.plan.plot) + " for " +
                          std::to_string(options.inputs.size()) +
                          " inputs: put {stem} in its name, for example --plot '{stem}.svg'"};
    return {};
}

// Earlier results picked up by a glob over their folder: converting them could only fail, and the outputs
// of the real inputs would clash with them. Given alone they are converted, and refused with a reason.
void leaveOutOwnOutputs(std::vector<std::string>& inputs, std::ostream& err) {
    if (inputs.size() < 2) return;
    std::vector<std::string> own;
    std::vector<std::string> rest;
    for (const std::string& input : inputs) {
        const conversion::OwnOutput kind = conversion::ownOutputOf(input);
        const bool isOwn = kind != conversion::OwnOutput::None && kind != conversion::OwnOutput::Empty;
        (isOwn ? own : rest).push_back(input);
    }
    if (own.empty() || rest.empty()) return;
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < own.size() && i < kNamed; ++i)
        names.push_back(quoted(own[i]));
    if (own.size() > kNamed) names.push_back(std::to_string(own.size() - kNamed) + " more");
    err << "cloudcover-convert: left out " << own.size()
        << (own.size() == 1 ? " file that is a cloudcover output: " : " files that are cloudcover outputs: ")
        << listed(names) << "\n";
    inputs = std::move(rest);
}

// The plan of one input as the options ask it; a name that {stem} made no file name names the input.
Job planJob(const Options& options, const std::string& input) {
    try {
        return {conversion::planInput(input, options.plan)};
    } catch (const conversion::OutputNameError& error) {
        throw conversion::OutputNameError(shown(input) + ": " + error.what());
    }
}

// A latitude as a person writes it: "80", "-31.93".
std::string degrees(double value) {
    std::string text = conversion::fixed3Text(value);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// What no job may ask: a file the file system cannot hold, and a clear-sky reference without a place, or at
// a place where the sun does not rise every day. Chooses the job's reference; the usage error, if any.
std::optional<UsageError> checkJob(const Options& options, Job& job, platform::NameLimits& limits) {
    for (const auto& [path, option] : job.writes())
        if (const std::string problem = limits.problemOf(path); !problem.empty())
            return UsageError{"cannot write " + quoted(path) + ": " + problem + "; choose a shorter " +
                              std::string(option)};
    // An input that is not there fails on its own later.
    if (!options.plan.clearSky || !job.plan.inputKey) return {};
    const std::string& input = job.plan.input;
    if (!job.plan.site) {
        const std::string& number = job.plan.dataStation;
        const std::string station = conversion::bureauNumber(number).empty()
                                        ? std::string("its station")
                                        : "station " + conversion::bureauNumber(number);
        return UsageError{
            shown(input) + ": '--reference clear-sky' needs the station's latitude; neither a note beside " +
            "the input nor the table of stations knows " + station +
            ", so give it with --latitude and --elevation, or in a file given with --stations (lines of " +
            "'number,latitude,height')"};
    }
    if (const double latitude = job.plan.site->latitude; !conversion::solar::sunRisesEveryDay(latitude))
        return UsageError{
            shown(input) + ": '--reference clear-sky' cannot be used at latitude " + degrees(latitude) +
            ": the sun does not rise there on some days of the year, which then have no clear-sky "
            "exposure; use the monthly reference"};
    return {};
}

// One --latitude or --elevation is one place: given with inputs of several stations it would put them all
// there. The usage error, if any.
std::optional<UsageError> checkOnePlace(const Options& options, const std::vector<Job>& jobs) {
    if ((!options.plan.latitude && !options.plan.elevation) || jobs.size() < 2) return {};
    std::vector<std::string> stations;
    for (const Job& job : jobs) {
        const std::string& station = job.plan.dataStation;
        if (!station.empty() && std::find(stations.begin(), stations.end(), station) == stations.end())
            stations.push_back(station);
    }
    if (stations.size() < 2) return {};
    for (std::string& station : stations)
        station = shown(station);
    const std::string given = options.plan.latitude && options.plan.elevation
                                  ? "--latitude and --elevation give"
                              : options.plan.latitude ? "--latitude gives"
                                                      : "--elevation gives";
    return UsageError{
        given + " one station's place, but the inputs hold the stations " + listed(stations) +
        ": leave the option out where the note or the table of stations knows each station, give their "
        "places in a file with --stations, or run them one by one"};
}

// A table for the whole call is named among the files of the first input that is there (an input that is
// not there writes nothing and is checked against nothing).
void nameCallTablesOnce(const Options& options, std::vector<Job>& jobs) {
    const auto holder =
        std::find_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.plan.inputKey.has_value(); });
    for (auto job = jobs.begin(); job != jobs.end(); ++job) {
        if (tableForTheCall(options.plan.details)) job->namesDetails = job == holder;
        if (tableForTheCall(options.plan.monthly)) job->namesMonthly = job == holder;
    }
}

// The plot's name and size, judged before {stem} is expanded: it never changes the extension.
std::optional<UsageError> checkPlotOptions(const Options& options) {
    if (!options.plan.plot) {
        if (options.plotShapedBy.empty()) return std::nullopt;
        return UsageError{"option '" + std::string(options.plotShapedBy.front()) +
                          "' shapes the chart of --plot, and no --plot FILE is given"};
    }
    const std::string& plot = *options.plan.plot;
    if (const std::string error = checkPlotFileName(plot); !error.empty()) return UsageError{error};
    const bool png = plot.size() >= 4 && std::equal(plot.end() - 4, plot.end(), ".png", [](char a, char b) {
                         return std::tolower((unsigned char)a) == b;
                     });
    if (const std::string problem = conversion::figureSizeProblem(options.plot.size, options.plot.dpi, png);
        !problem.empty())
        return UsageError{"cannot draw the plot: " + problem};
    return std::nullopt;
}

// What the call would write, checked together: clashes, planted links and files that are no regular file.
std::optional<int> checkWrites(const std::vector<Job>& jobs, const WriteKeys& keys, std::ostream& err) {
    std::vector<std::string_view> blamed;
    if (const std::vector<std::string> clashes = clashesOf(jobs, keys, blamed); !clashes.empty()) {
        for (const std::string& clash : clashes)
            err << "cloudcover-convert: " << clash << "\n";
        err << "cloudcover-convert: nothing was written; " << clashAdvice(blamed) << "\n";
        return kExitUsage;
    }
    for (const Job& job : jobs)
        for (const auto& [output, option] : job.writes())
            if (const std::string planted = platform::plantedLinkError(output); !planted.empty()) {
                err << "cloudcover-convert: " << planted << "\ncloudcover-convert: nothing was written\n";
                return kExitUsage;
            }
    if (const std::vector<std::string> refused = notRegularOutputsOf(jobs); !refused.empty()) {
        for (const std::string& line : refused)
            err << "cloudcover-convert: " << line << "\n";
        err << "cloudcover-convert: nothing was written\n";
        return kExitUsage;
    }
    return std::nullopt;
}

void reportForeignFiles(const std::vector<std::string>& foreign, std::ostream& err) {
    for (const std::string& file : foreign) {
        // A file this user may not read cannot be told as ours or not: say that, not that it is foreign.
        const platform::os::File readable = platform::os::File::openForReading(file);
        if (!readable.isOpen())
            err << "cloudcover-convert: \"" << shown(file)
                << "\" exists and cannot be read to tell whether it is a cloudcover output ("
                << platform::os::errorText(errno)
                << "); nothing was written (ask its owner, or add --force to replace it)\n";
        else
            err << "cloudcover-convert: \"" << shown(file)
                << "\" exists and is not a cloudcover output; nothing was written (remove it, or add --force "
                   "to replace it)\n";
    }
}

} // namespace

std::optional<int> planCall(Options& options, std::vector<Job>& jobs, std::ostream& err) {
    if (options.inputs.empty()) return reportUsageError(err, {"no input file given"});
    leaveOutOwnOutputs(options.inputs, err);
    if (const std::optional<UsageError> error = checkPlotOptions(options))
        return reportUsageError(err, *error);
    if (const std::optional<UsageError> error = checkOptions(options)) return reportUsageError(err, *error);
    // A lone input's few reads start no thread.
    const unsigned threads = options.inputs.size() > 1 ? jobsOf(options) : 1;
    try {
        conversion::checkRequest(options.plan);
        // Each input's plan reads the start of its own file and its note, on the call's threads.
        jobs.resize(options.inputs.size());
        runOnThreads(jobs.size(), threads,
                     [&](std::size_t i) { jobs[i] = planJob(options, options.inputs[i]); });
    } catch (const conversion::OutputNameError& error) {
        return reportUsageError(err, {error.what()});
    }
    nameCallTablesOnce(options, jobs);
    platform::NameLimits limits;
    for (Job& job : jobs)
        if (const std::optional<UsageError> error = checkJob(options, job, limits))
            return reportUsageError(err, *error);
    if (const std::optional<UsageError> error = checkOnePlace(options, jobs))
        return reportUsageError(err, *error);
    const WriteKeys keys = keysOfWrites(jobs);
    if (const std::optional<int> refused = checkWrites(jobs, keys, err)) return refused;
    if (options.force) return std::nullopt;
    if (const std::vector<std::string> foreign = foreignFilesOf(jobs, keys, threads); !foreign.empty()) {
        reportForeignFiles(foreign, err);
        return kExitUsage;
    }
    return std::nullopt;
}

} // namespace cli
