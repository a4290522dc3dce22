#include "Converter.h"

#include "CallTables.h"
#include "OptionNames.h"
#include "PlotLoader.h"
#include "conversion/ConversionRun.h"
#include "conversion/Errors.h"
#include "conversion/Formatter.h"
#include "conversion/InputSource.h"
#include "conversion/OutputNames.h"
#include "conversion/OwnOutputs.h"
#include "conversion/RunSummary.h"
#include "conversion/StationDetails.h"
#include "conversion/StationTable.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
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

// What --help says before and after the options, which come from the table below.
constexpr std::string_view kHelpIntroduction =
    "Converts daily solar-exposure files into daily cloud-cover fractions.\n"
    "\n"
    "For each INPUT (a CSV file, or a downloaded zip archive holding one), writes\n"
    "NAME and AllNAME into the folder of INPUT (or into DIR):\n"
    "  NAME     day, month, year and the day's cloud-cover fraction\n"
    "  AllNAME  day, month, year, the day's exposure and its fraction\n"
    "The fraction is the day's exposure over its reference, capped at 1: by\n"
    "default its calendar month's reference, from the file's high values (see\n"
    "--reference). 1 = clear, 0 = overcast (the other way round from oktas).\n"
    "The two files are replaced together: when either cannot be written (a full\n"
    "disk, say), both keep what they held before.\n";

constexpr std::string_view kHelpEnd =
    "Each option that takes a value also takes it as --option=VALUE. An option\n"
    "may be shortened to a start that no other option shares (--lat).\n"
    "\n"
    "Example, one pair of files for each station file in a folder (run it again:\n"
    "the pairs it wrote are left out of the inputs and replaced):\n"
    "  cloudcover-convert --name '{stem}-cloudcover.csv' *.csv\n"
    "\n"
    "Before anything is converted, every file the call would write is checked:\n"
    "when one would be written twice, or over an input, or over an existing file\n"
    "that is not a cloudcover output (unless --force), nothing is written. Files\n"
    "among the inputs that are cloudcover outputs are left out, with a warning.\n"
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
    "  cloudcover-convert: message   the command line was wrong, or inputs were\n"
    "                                left out\n"
    "\n"
    "Exit codes:\n"
    "  0  every input was converted\n"
    "  1  at least one input failed (the others were converted), or the results\n"
    "     could not be printed\n"
    "  2  the command line was wrong (an unknown option, an option without its\n"
    "     value, an output name that is no file name, a missing DIR, files that\n"
    "     clash or are not cloudcover outputs); nothing was written\n";

struct Options {
    // What every input asks of its plan: the names of its files and the station's place.
    conversion::PlanRequest plan;
    // Chosen for each input once its place is known and checked.
    bool clearSky = false;
    std::vector<std::string> inputs;
    bool summary = false;
    bool force = false;
    std::optional<double> wait; // seconds, for another run writing the same pair
    bool help = false;
    bool version = false;
};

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

// What most options do: keep their value in the plan every input asks for, or turn a switch on.
template <auto field> std::string keep(Options& options, const std::string& value) {
    options.plan.*field = value;
    return {};
}

template <auto field> std::string turnOn(Options& options, const std::string&) {
    options.*field = true;
    return {};
}

// One option of the command line: --help, the manual page and the completion are checked against these.
struct Option {
    std::string_view name;
    std::string_view value; // what --help calls its value; empty for a switch
    std::string_view help;  // lines of --help, each ended by '\n'
    // Takes the value (empty for a switch) into the options; the usage error, or an empty text.
    std::string (*take)(Options& options, const std::string& value);
};

constexpr Option kOptions[] = {
    {"--name", "NAME",
     "name of the cloud cover file (default: cloudcover.csv): a file\n"
     "name, not a path; {stem} in it stands for the INPUT's file\n"
     "name without its last extension\n",
     keep<&conversion::PlanRequest::name>},
    {"--output-dir", "DIR",
     "write the files into the folder DIR, which must exist, instead\n"
     "of beside each INPUT; a relative --plot, --details or --monthly\n"
     "FILE goes there too\n",
     keep<&conversion::PlanRequest::folder>},
    {"--plot", "FILE",
     "also write the chart of each input to FILE (.svg, .png or .pdf;\n"
     "{stem} as in --name, and needed for several inputs); a relative\n"
     "FILE is taken from the working folder, or from DIR\n",
     keep<&conversion::PlanRequest::plot>},
    {"--details", "FILE",
     "also write a table of one row a day for analysis to FILE: date,\n"
     "station, reference, exposure, day kind, capped, fraction, and\n"
     "with a latitude the sun and the sky (Ra, clear-sky exposure,\n"
     "clearness index, day length, sunshine hours, cloud oktas and\n"
     "cloud fraction, which run the other way: 0 = clear, 8 oktas or\n"
     "1 = overcast); with {stem} (as in --name) one table per input,\n"
     "else one for all inputs; a relative FILE as for --plot\n",
     keep<&conversion::PlanRequest::details>},
    {"--monthly", "FILE",
     "also write a table of one row per station and month to FILE:\n"
     "days observed and filled, mean exposure in MJ/m2 and kWh/m2 a\n"
     "day, mean fraction, and with a latitude mean sunshine and cloud\n"
     "cover (0 = clear, as for --details); {stem} and FILE as for\n"
     "--details\n",
     keep<&conversion::PlanRequest::monthly>},
    {"--summary", "",
     "print one line of key=value counts for each input converted,\n"
     "instead of the line that names the files written\n",
     turnOn<&Options::summary>},
    {"--reference", "monthly|clear-sky",
     "what a day's exposure is divided by: monthly (the default) is\n"
     "its calendar month's reference from the file's high values;\n"
     "clear-sky is the day's clear-sky exposure at the station\n"
     "(FAO-56: Rso = (0.75 + 2e-5 z) Ra), which needs its latitude\n"
     "and a sun that rises every day there\n",
     [](Options& o, const std::string& v) {
         if (v != "monthly" && v != "clear-sky")
             return "option '--reference' takes monthly or clear-sky, not '" + platform::printable(v) + "'";
         o.clearSky = v == "clear-sky";
         return std::string();
     }},
    {"--latitude", "DEG",
     "the station's latitude in decimal degrees, south negative\n"
     "(default: from the download's note, else from the table of\n"
     "stations by the station number); for inputs of one station\n",
     [](Options& o, const std::string& v) { return placeOption("--latitude", v, -90, 90, o.plan.latitude); }},
    {"--elevation", "M",
     "the station's height above sea level in metres (default: from\n"
     "the note, else the table, else 0); for inputs of one station\n",
     [](Options& o, const std::string& v) {
         return placeOption("--elevation", v, -500, 9000, o.plan.elevation);
     }},
    {"--stations", "FILE",
     "places of stations, one a line: 'number,latitude,height[,name]';\n"
     "they add to the table of stations that comes with the program\n"
     "and override its entries (a note or --latitude still wins)\n",
     [](Options& o, const std::string& v) {
         try {
             o.plan.stations =
                 std::make_shared<conversion::StationTable>(conversion::StationTable::readUserFile(v));
         } catch (const conversion::StationTableError& error) {
             return std::string(error.what());
         }
         return std::string();
     }},
    {"--force", "",
     "replace existing files that are not cloudcover outputs (never\n"
     "an input, and never one file twice)\n",
     turnOn<&Options::force>},
    {"--wait", "SECONDS",
     "how long to wait for another run writing the same pair (default:\n"
     "30); the run holding it is named on stderr after a second\n",
     [](Options& o, const std::string& v) { return placeOption("--wait", v, 0, 86400, o.wait); }},
    {"--help", "", "show this help and exit\n", turnOn<&Options::help>},
    {"--version", "", "show the version and exit\n", turnOn<&Options::version>},
};

std::string usageOf(const Option& option) {
    std::string text(option.name);
    if (!option.value.empty()) text += " " + std::string(option.value);
    return text;
}

// The usage lines and the options, as --help shows them.
std::string helpText() {
    const std::string start = "Usage: cloudcover-convert ";
    std::string help = start;
    std::size_t column = start.size();
    for (const Option& option : kOptions) {
        if (option.name == "--help" || option.name == "--version") continue;
        // Built by appending: GCC 12 for Windows warns falsely about "[" + a temporary string.
        std::string item(1, '[');
        item += usageOf(option);
        item += "] ";
        if (column + item.size() > 80) {
            help.back() = '\n';
            help += std::string(start.size(), ' ');
            column = start.size();
        }
        help += item;
        column += item.size();
    }
    help += "INPUT...\n       cloudcover-convert --help | --version\n\n";
    help += kHelpIntroduction;
    help += "\nOptions:\n";
    constexpr std::size_t kHelpColumn = 15;
    for (const Option& option : kOptions) {
        const std::string usage = "  " + usageOf(option);
        help += usage;
        help += usage.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - usage.size(), ' ')
                                                : "\n" + std::string(kHelpColumn, ' ');
        for (std::string_view lines = option.help; !lines.empty();) {
            const std::size_t end = lines.find('\n') + 1;
            if (lines.size() < option.help.size()) help += std::string(kHelpColumn, ' ');
            help += lines.substr(0, end);
            lines.remove_prefix(end);
        }
    }
    help += "\n";
    help += kHelpEnd;
    return help;
}

// Every option's name, in the table's order.
const std::vector<std::string_view>& optionTableNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Option& option : kOptions)
            list.push_back(option.name);
        return list;
    }();
    return names;
}

// A word that stands for an option (or several), so it is no value of the option before it.
bool isOptionWord(std::string_view word) {
    return word.starts_with('-') && !optionsNamed(nameIn(word), optionTableNames()).empty();
}

// One input and every file it writes.
struct Job {
    conversion::InputPlan plan;
    // A table the whole call writes is named among one job's files only (see planCall), so that the plan
    // checks it once, against every other file of the call.
    bool namesDetails = true;
    bool namesMonthly = true;

    // Every file the job writes and the option that named it: a new kind of output is one more line here.
    std::vector<std::pair<std::string, std::string_view>> writes() const {
        std::vector<std::pair<std::string, std::string_view>> files = {{plan.outputs.cloudCover, "--name"},
                                                                       {plan.outputs.combined, "--name"}};
        if (!plan.details.empty() && namesDetails) files.emplace_back(plan.details, "--details");
        if (!plan.monthly.empty() && namesMonthly) files.emplace_back(plan.monthly, "--monthly");
        if (!plan.plot.empty()) files.emplace_back(plan.plot, "--plot");
        return files;
    }
};

// A table without {stem} is one for the whole call.
bool tableForTheCall(const std::optional<std::string>& pattern) {
    return pattern && pattern->find(conversion::kStem) == std::string::npos;
}

int usageError(std::ostream& err, const std::string& message) {
    err << "cloudcover-convert: " << message << "\n"
        << "Try 'cloudcover-convert --help' for more information.\n";
    return kExitUsage;
}

// Takes the command line apart into options and inputs; the usage error, or an empty text.
std::string parseArguments(const std::vector<std::string>& arguments, Options& options) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
            options.inputs.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string_view name = nameIn(word);
        const std::vector<std::size_t> named = optionsNamed(name, optionTableNames());
        if (named.empty()) return unknownOption(word, optionTableNames());
        if (named.size() > 1) {
            std::vector<std::string_view> candidates;
            for (const std::size_t k : named)
                candidates.push_back(kOptions[k].name);
            return ambiguousOption(name, candidates);
        }
        const Option* option = &kOptions[named.front()];
        const bool valueInWord = word.size() > name.size();
        std::string value;
        if (option->value.empty()) {
            if (valueInWord) return "option '" + std::string(option->name) + "' takes no value";
        } else if (valueInWord) {
            value = word.substr(name.size() + 1);
        } else {
            // A forgotten value must not take the next word: a file name or an option in its place would be
            // written over or lost.
            if (i + 1 == arguments.size() || isOptionWord(arguments[i + 1]))
                return "option '" + std::string(option->name) + "' needs a value";
            value = arguments[++i];
        }
        if (const std::string error = option->take(options, value); !error.empty()) return error;
        if (options.help || options.version) return {};
    }
    return {};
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

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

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

// The write plan: one line for each file that would be written twice (by two inputs, or twice by one) and
// for each file that is an input; empty when every file the call writes is written once and destroys no
// input. An input that is not there writes nothing (it fails on its own), so it clashes with nothing.
std::vector<std::string> clashesOf(const std::vector<Job>& jobs, std::vector<std::string_view>& options) {
    std::vector<bool> present(jobs.size());
    std::vector<platform::FileKey> inputKeys(jobs.size());
    std::map<platform::FileKey, std::size_t> inputs; // the first input found at each place
    std::map<platform::FileKey, std::size_t> notes;  // the notes beside CSV inputs, read for their details
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        present[i] = jobs[i].plan.inputKey.has_value();
        if (!present[i]) continue;
        inputKeys[i] = *jobs[i].plan.inputKey;
        inputs.try_emplace(inputKeys[i], i);
        if (const std::string note = conversion::NotePathBeside(jobs[i].plan.input);
            !note.empty() && platform::fileExists(note))
            notes.try_emplace(platform::fileKeyOf(note), i);
    }
    std::map<platform::FileKey, std::vector<std::size_t>> writers;
    std::vector<std::pair<platform::FileKey, std::string>> outputs;     // in the order they are first named
    std::map<platform::FileKey, std::vector<std::string_view>> namedBy; // the options naming each output
    std::vector<std::string> clashes;
    const auto blame = [&options](std::string_view option) {
        if (std::find(options.begin(), options.end(), option) == options.end()) options.push_back(option);
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!present[i]) continue;
        for (const auto& [output, option] : jobs[i].writes()) {
            const platform::FileKey key = platform::fileKeyOf(output);
            auto [writer, fresh] = writers.try_emplace(key);
            if (fresh) outputs.emplace_back(key, output);
            writer->second.push_back(i);
            namedBy[key].push_back(option);
            if (const auto input = inputs.find(key); input != inputs.end()) {
                clashes.push_back(quoted(jobs[i].plan.input) + " would write " + quoted(output) +
                                  ", which is the input " + quoted(jobs[input->second].plan.input));
                blame(option);
            } else if (const auto note = notes.find(key); note != notes.end()) {
                clashes.push_back(quoted(jobs[i].plan.input) + " would write " + quoted(output) +
                                  ", which is the note read with " + quoted(jobs[note->second].plan.input));
                blame(option);
            }
        }
    }
    for (const auto& [key, path] : outputs) {
        const std::vector<std::size_t>& by = writers[key];
        if (by.size() < 2) continue;
        for (const std::string_view option : namedBy[key])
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
    return clashes;
}

// The existing files the plan would replace that this program cannot tell as its own outputs: a slip on
// the command line (a value forgotten, an input named where an output belongs) must not cost a file.
std::vector<std::string> foreignFilesOf(const std::vector<Job>& jobs) {
    std::vector<std::string> foreign;
    std::vector<platform::FileKey> seen;
    for (const Job& job : jobs) {
        if (!job.plan.inputKey) continue;
        for (const auto& [output, option] : job.writes()) {
            // A folder, a pipe or a device is refused as an output when it is reached, with its own reason.
            platform::os::FileStatus status;
            if (!platform::os::statusOf(output, status) || status.kind != platform::os::FileKind::Regular)
                continue;
            const platform::FileKey key = platform::fileKeyOf(output);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            if (conversion::ownOutputOf(output) == conversion::OwnOutput::None) foreign.push_back(output);
        }
    }
    return foreign;
}

constexpr const char* kTooShort =
    " (the file has fewer than three lines: a header line and at least two days are needed; check that "
    "the download is complete)";

constexpr const char* kWriteElsewhere = " (write the files into a folder of yours with --output-dir DIR)";

// Converts one input; returns the error line for stderr, or an empty text on success. An error that
// a line of the input caused names it the way compilers do, so that an editor can jump there.
std::string convertOne(const Job& job, bool keepDays, platform::BatchOfFiles& batch,
                       std::optional<conversion::ConvertedInput>& converted) {
    try {
        converted = conversion::ConvertInput(job.plan, {.keepDays = keepDays, .batch = &batch});
        return {};
    } catch (const std::bad_alloc&) {
        return shown(job.plan.input) + ": Out of memory";
    } catch (const platform::FileCreateError& error) {
        // No right to write there: the window's words, then where a terminal's reader can go instead.
        const int why = error.systemError();
        const bool denied = why == EACCES || why == EPERM || why == EROFS;
        return shown(job.plan.input) + ": " + error.what() + (denied ? kWriteElsewhere : "");
    } catch (const conversion::ListIndexError& error) {
        // The window shows the list's words alone; a terminal's reader is told what they mean.
        return shown(job.plan.input) + ": " + error.what() + kTooShort;
    } catch (const platform::Exception& error) {
        if (const long long line = conversion::inputLineOf(error); line > 0)
            return shown(job.plan.input) + ":" + std::to_string(line) + ": " + error.what();
        return shown(job.plan.input) + ": " + error.what();
    } catch (const std::exception& error) {
        return shown(job.plan.input) + ": " + error.what();
    }
}

// The chart's title: the input's name, and the station when the download tells it.
std::string plotTitle(const conversion::InputSource& source) {
    if (source.station.name.empty()) return source.displayName;
    std::string title = source.displayName + " \u2013 " + source.station.name;
    if (!source.station.number.empty()) title += " (" + source.station.number + ")";
    return title;
}

// Refuses what no plan can mend before any input is looked at: a folder that is not there, and one plot
// file named for several inputs.
std::string checkOptions(const Options& options) {
    if (options.plan.folder && !platform::os::isDirectory(*options.plan.folder))
        return "the output folder " + quoted(*options.plan.folder) + " is not an existing folder";
    if (options.plan.plot && options.inputs.size() > 1 &&
        options.plan.plot->find(conversion::kStem) == std::string::npos)
        return "one plot file " + quoted(*options.plan.plot) + " for " +
               std::to_string(options.inputs.size()) +
               " inputs: put {stem} in its name, for example --plot '{stem}.svg'";
    return {};
}

// Earlier results picked up by a glob over their folder: converting them could only fail, and the outputs
// of the real inputs would clash with them. Given alone they are converted, and refused with a reason.
void leaveOutOwnOutputs(std::vector<std::string>& inputs, std::ostream& err) {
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
        return {conversion::PlanInput(input, options.plan)};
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
// a place where the sun does not rise every day. Chooses the job's reference; the usage error, or an empty
// text.
std::string checkJob(const Options& options, Job& job) {
    for (const auto& [path, option] : job.writes())
        if (const std::string problem = platform::pathLengthProblem(path); !problem.empty())
            return "cannot write " + quoted(path) + ": " + problem + "; choose a shorter " +
                   std::string(option);
    // The summary's suspect days are counted as the run goes, where the station's place is known.
    if (options.summary) job.plan.reference.suspectsAt = job.plan.site;
    // An input that is not there fails on its own later.
    if (!options.clearSky || !job.plan.inputKey) return {};
    const std::string& input = job.plan.input;
    if (!job.plan.site) {
        const std::string number = conversion::StationNumberOf(input);
        const std::string station = conversion::BureauNumber(number).empty()
                                        ? std::string("its station")
                                        : "station " + conversion::BureauNumber(number);
        return shown(input) +
               ": '--reference clear-sky' needs the station's latitude; neither a note beside " +
               "the input nor the table of stations knows " + station +
               ", so give it with --latitude and --elevation, or in a file given with --stations (lines of " +
               "'number,latitude,height')";
    }
    if (const double latitude = job.plan.site->latitude; !conversion::solar::sunRisesEveryDay(latitude))
        return shown(input) + ": '--reference clear-sky' cannot be used at latitude " + degrees(latitude) +
               ": the sun does not rise there on some days of the year, which then have no clear-sky "
               "exposure; use the monthly reference";
    job.plan.reference.clearSky = job.plan.site;
    return {};
}

// One --latitude or --elevation is one place: given with inputs of several stations it would put them all
// there. The usage error, or an empty text.
std::string checkOnePlace(const Options& options) {
    if ((!options.plan.latitude && !options.plan.elevation) || options.inputs.size() < 2) return {};
    std::vector<std::string> stations;
    for (const std::string& input : options.inputs) {
        const std::string station = conversion::StationNumberOf(input);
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
    return given + " one station's place, but the inputs hold the stations " + listed(stations) +
           ": leave the option out where the note or the table of stations knows each station, give their "
           "places in a file with --stations, or run them one by one";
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

// Turns what the user gave into one job per input, checked; the exit code when the call must stop first.
std::optional<int> planCall(Options& options, std::vector<Job>& jobs, std::ostream& err) {
    if (options.inputs.empty()) return usageError(err, "no input file given");
    leaveOutOwnOutputs(options.inputs, err);
    // {stem} never changes the extension, so the name is judged before it is expanded.
    if (options.plan.plot)
        if (const std::string error = checkPlotFileName(*options.plan.plot); !error.empty())
            return usageError(err, error);
    if (const std::string error = checkOptions(options); !error.empty()) return usageError(err, error);
    try {
        conversion::checkRequest(options.plan);
        for (const std::string& input : options.inputs)
            jobs.push_back(planJob(options, input));
    } catch (const conversion::OutputNameError& error) {
        return usageError(err, error.what());
    }
    nameCallTablesOnce(options, jobs);
    for (Job& job : jobs)
        if (const std::string error = checkJob(options, job); !error.empty()) return usageError(err, error);
    if (const std::string error = checkOnePlace(options); !error.empty()) return usageError(err, error);
    std::vector<std::string_view> blamed;
    if (const std::vector<std::string> clashes = clashesOf(jobs, blamed); !clashes.empty()) {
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
    if (options.force) return std::nullopt;
    if (const std::vector<std::string> foreign = foreignFilesOf(jobs); !foreign.empty()) {
        for (const std::string& file : foreign) {
            // A file this user may not read cannot be told as ours or not: say that, not that it is foreign.
            const platform::os::File readable = platform::os::File::openForReading(file);
            if (!readable.isOpen())
                err << "cloudcover-convert: \"" << shown(file)
                    << "\" exists and cannot be read to tell whether it is a cloudcover output ("
                    << platform::systemErrorText(errno)
                    << "); nothing was written (ask its owner, or add --force "
                    << "to replace it)\n";
            else
                err << "cloudcover-convert: \"" << shown(file)
                    << "\" exists and is not a cloudcover output; nothing was written (remove it, or add "
                       "--force "
                       "to replace it)\n";
        }
        return kExitUsage;
    }
    return std::nullopt;
}

// Runs the planned jobs in order; the exit code.
// Another run writing the same pair is waited for, said after a second and given up on after --wait; a
// commit that a killed run left half done is said when it is repaired. Both for as long as the call lasts.
class WaitNotices {
public:
    WaitNotices(double waitSeconds, std::ostream& err) {
        platform::setPairWait(
            {.limit = std::chrono::milliseconds(static_cast<std::int64_t>(waitSeconds * 1000)),
             .onWaiting = [&err, waitSeconds](const std::string& first, const std::string& second,
                                              std::uint64_t holder) {
                 err << "cloudcover-convert: waiting for "
                     << (holder != 0 ? "process " + std::to_string(holder) : "another process")
                     << ", which holds " << quoted(first) << " and " << quoted(second)
                     << " locked; giving up after " << waitSeconds << " s (--wait)" << std::endl;
             }});
        platform::setCommitRepairNotice(
            [&err](const std::string& line) { err << "cloudcover-convert: " << line << std::endl; });
    }
    ~WaitNotices() {
        platform::setPairWait({});
        platform::setCommitRepairNotice({});
    }
    WaitNotices(const WaitNotices&) = delete;
    WaitNotices& operator=(const WaitNotices&) = delete;
};

// What the jobs say, in input order. A pair waiting in the batch can still fail when it is put in place,
// so what its job and every later one say waits until the batch is committed.
class JobReports {
public:
    JobReports(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }
    int exitCode() const { return m_exitCode; }

    void failed(const Job& job, std::string error) {
        if (m_waiting.empty())
            sayFailure(error);
        else
            m_waiting.push_back({&job, std::move(error), {}, {}});
    }

    void pairWaits(std::size_t pair, const Job& job, std::string warning, std::string result) {
        m_waitingOfPair[pair] = m_waiting.size();
        m_waiting.push_back({&job, {}, std::move(warning), std::move(result)});
    }

    void commit(platform::BatchOfFiles& batch) {
        for (const platform::BatchOfFiles::Outcome& outcome : batch.commitWaiting()) {
            if (outcome.error.empty()) continue;
            Said& said = m_waiting[m_waitingOfPair.at(outcome.pair)];
            said.error = shown(said.job->plan.input) + ": " + outcome.error;
        }
        for (const Said& said : m_waiting) {
            if (!said.error.empty()) {
                sayFailure(said.error);
                continue;
            }
            m_err << said.warning;
            m_out << said.result;
        }
        m_waiting.clear();
        m_waitingOfPair.clear();
    }

    void sayFailure(const std::string& error) {
        m_err << error << "\n";
        m_exitCode = kExitConversionFailed;
    }

private:
    // A failure, or a warning and the line for stdout.
    struct Said {
        const Job* job = nullptr;
        std::string error;
        std::string warning;
        std::string result;
    };
    std::ostream& m_out;
    std::ostream& m_err;
    int m_exitCode = kExitSuccess;
    std::vector<Said> m_waiting;
    std::map<std::size_t, std::size_t> m_waitingOfPair;
};

std::string warningOf(const Job& job, const conversion::RunResults& results) {
    const std::string doubt = conversion::doubtAbout(results, !job.plan.reference.clearSky);
    return doubt.empty() ? std::string() : shown(job.plan.input) + ": warning: " + doubt + "\n";
}

// A script reading the summary gets nothing else on stdout; the summary names the input.
std::string summaryLineOf(const Job& job, const conversion::ConvertedInput& converted) {
    const conversion::SummarySource source{converted.source.station, conversion::StationOf(job.plan),
                                           job.plan.site, job.plan.placeSources, CLOUDCOVER_VERSION};
    return conversion::formatSummaryLine(conversion::summarize(converted.results, job.plan.site),
                                         job.plan.input, source) +
           "\n";
}

std::string wroteLineOf(const Job& job, const std::vector<std::string>& written) {
    return shown(job.plan.input) + ": wrote " + listed(written) + "\n";
}

// An input's rows go into the call's tables, and into tables of its own where {stem} asks for them; a
// failure leaves the conversion's own files as written.
void writeTablesOf(const Options& options, const Job& job, const conversion::RunResults& results,
                   CallTables& callTables, JobReports& reports, std::vector<std::string>& written) {
    const conversion::TableSource source{conversion::StationOf(job.plan), job.plan.site};
    if (!callTables.empty())
        for (const std::string& error : callTables.add(results, source))
            reports.sayFailure("cloudcover-convert: " + error);
    struct Own {
        const std::optional<std::string>& pattern;
        const std::string& path;
        conversion::AnalysisTable::Kind kind;
    };
    const Own tables[] = {{options.plan.details, job.plan.details, conversion::AnalysisTable::Kind::Details},
                          {options.plan.monthly, job.plan.monthly, conversion::AnalysisTable::Kind::Monthly}};
    for (const Own& table : tables) {
        if (!table.pattern || tableForTheCall(table.pattern)) continue;
        try {
            writeTable(table.path, table.kind, results, source);
            written.push_back(shown(table.path));
        } catch (const platform::Exception& error) {
            reports.sayFailure(shown(job.plan.input) + ": " + error.what());
        }
    }
}

// A job whose pair is already in place writes its tables and its chart; a failure of either leaves the
// conversion's own files as written.
void finishAtOnce(const Options& options, const Job& job, conversion::ConvertedInput& converted,
                  CallTables& callTables, JobReports& reports) {
    // Counted before the plot, which lets the days go.
    const std::string summaryLine = options.summary ? summaryLineOf(job, converted) : std::string();
    std::vector<std::string> written = {shown(job.plan.outputs.cloudCover), shown(job.plan.outputs.combined)};
    writeTablesOf(options, job, converted.results, callTables, reports, written);
    if (options.plan.plot) {
        const std::string plotError =
            writePlot(converted.results, job.plan.site, plotTitle(converted.source), job.plan.plot);
        if (plotError.empty())
            written.push_back(shown(job.plan.plot));
        else
            reports.sayFailure(shown(job.plan.input) + ": " + plotError);
    }
    reports.out() << (options.summary ? summaryLine : wroteLineOf(job, written));
}

// The tables of the whole call, once every input has given its rows: the line that names them, after
// the inputs' own lines.
void commitCallTables(const Options& options, CallTables& callTables, JobReports& reports) {
    std::vector<std::string> written;
    for (const std::string& error : callTables.commit(written))
        reports.sayFailure("cloudcover-convert: " + error);
    if (written.empty() || options.summary) return;
    for (std::string& path : written)
        path = shown(path);
    const std::size_t inputs = callTables.inputs();
    reports.out() << "cloudcover-convert: wrote " << listed(written) << " with the rows of " << inputs
                  << (inputs == 1 ? " input\n" : " inputs\n");
}

int runJobs(const Options& options, const std::vector<Job>& jobs, std::ostream& out, std::ostream& err,
            bool showProgress) {
    const WaitNotices notices(options.wait.value_or(30), err);
    // Each output folder is listed once for stale files. The pairs of a call are flushed to the disk
    // together, a few dozen at a time, and put in place in input order; a job that writes a chart or
    // details as well puts its pair in place at once, before those.
    const bool keepDays = options.plan.plot || options.plan.details || options.plan.monthly;
    const bool together = !keepDays;
    platform::BatchOfFiles batch(together ? platform::BatchOfFiles::Commits::Together
                                          : platform::BatchOfFiles::Commits::OneByOne);
    // Few enough that their files' locks (four a pair while it is renamed) stay well below the limit of
    // open files, which is 256 on some systems.
    constexpr std::size_t kPairsFlushedTogether = 32;
    JobReports reports(out, err);
    CallTables callTables(tableForTheCall(options.plan.details) ? jobs.front().plan.details : std::string(),
                          tableForTheCall(options.plan.monthly) ? jobs.front().plan.monthly : std::string());
    const bool progress = showProgress && jobs.size() > 1;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        // The progress line is overwritten by the next one and cleared before anything else is said.
        if (progress)
            err << "\r\033[K[" << i + 1 << "/" << jobs.size() << "] " << shown(job.plan.input) << std::flush;
        std::optional<conversion::ConvertedInput> converted;
        // Every run is judged by its months and summed up as it goes, with the suspect days where the
        // summary asks for them (see checkJob); only the chart and the tables need its days.
        const std::string error = convertOne(job, keepDays, batch, converted);
        if (progress) err << "\r\033[K" << std::flush;
        if (!error.empty()) {
            reports.failed(job, error);
            continue;
        }
        std::string warning = warningOf(job, converted->results);
        if (converted->waitingPair) {
            reports.pairWaits(*converted->waitingPair, job, std::move(warning),
                              options.summary ? summaryLineOf(job, *converted)
                                              : wroteLineOf(job, {shown(job.plan.outputs.cloudCover),
                                                                  shown(job.plan.outputs.combined)}));
            if (batch.pairsWaiting() >= kPairsFlushedTogether) reports.commit(batch);
            continue;
        }
        err << warning;
        finishAtOnce(options, job, *converted, callTables, reports);
    }
    reports.commit(batch);
    commitCallTables(options, callTables, reports);
    return reports.exitCode();
}

int convertAll(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool showProgress) {
    Options options;
    if (const std::string error = parseArguments(arguments, options); !error.empty())
        return usageError(err, error);
    if (options.help) {
        out << helpText();
        return kExitSuccess;
    }
    if (options.version) {
        out << "cloudcover-convert " << CLOUDCOVER_VERSION << "\n";
        return kExitSuccess;
    }
    std::vector<Job> jobs;
    if (const std::optional<int> stop = planCall(options, jobs, err)) return *stop;
    return runJobs(options, jobs, out, err, showProgress);
}

} // namespace

std::vector<std::string> optionNames() {
    return {optionTableNames().begin(), optionTableNames().end()};
}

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
