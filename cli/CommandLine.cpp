#include "CommandLine.h"

#include "Converter.h"
#include "OptionNames.h"
#include "conversion/FigureRequest.h"
#include "conversion/StationDetails.h"
#include "conversion/StationTable.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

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
    "when one would be written twice, or over an input, a folder, a pipe or a\n"
    "device, or over an existing file that is not a cloudcover output (unless\n"
    "--force), nothing is written. Files among the inputs that are cloudcover\n"
    "outputs are left out, with a warning.\n"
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
    "     clash, are no regular files or are not cloudcover outputs); nothing was\n"
    "     written\n";

// Reads the value of a place option; an empty text when it is fine, else the usage error.
std::string placeOption(const std::string& option, const std::string& text, double lowest, double highest,
                        std::optional<double>& value) {
    value = conversion::decimalOf(text);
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
    {"--plot-size", "WxH[UNIT]",
     "the chart's size, UNIT px (the default), mm, cm or in, e.g.\n"
     "17x10cm for a journal's page width (default: 1200x800px); its\n"
     "text is 7.5 to 9 pt at any size\n",
     [](Options& o, const std::string& v) {
         o.plotShapedBy.push_back("--plot-size");
         if (const std::string error = conversion::parseFigureSize(v, o.plot.size); !error.empty())
             return "option '--plot-size' takes a size, not '" + platform::printable(v) + "': " + error;
         return std::string();
     }},
    {"--dpi", "N",
     "the PNG chart's resolution in dots per inch (default: 96), which\n"
     "a size in px is also measured at; SVG and PDF are in physical\n"
     "units\n",
     [](Options& o, const std::string& v) {
         o.plotShapedBy.push_back("--dpi");
         std::optional<double> dpi;
         if (std::string error = placeOption("--dpi", v, 10, 2400, dpi); !error.empty()) return error;
         if (*dpi != std::floor(*dpi))
             return "option '--dpi' needs a whole number, not '" + platform::printable(v) + "'";
         o.plot.dpi = int(*dpi);
         return std::string();
     }},
    {"--plot-title", "TEXT",
     "the chart's title (default: the station, else the input's name,\n"
     "and the reference the fractions are taken against)\n",
     [](Options& o, const std::string& v) {
         o.plotShapedBy.push_back("--plot-title");
         o.plotTitle = v;
         return std::string();
     }},
    {"--plot-range", "fixed|data",
     "the heat map's colour scale: fixed from 0 to 1 (the default), so\n"
     "that colours compare between stations, or the data's range of\n"
     "monthly means, to tell the months of one station apart\n",
     [](Options& o, const std::string& v) {
         o.plotShapedBy.push_back("--plot-range");
         if (v != "fixed" && v != "data")
             return "option '--plot-range' takes fixed or data, not '" + platform::printable(v) + "'";
         o.plot.dataRange = v == "data";
         return std::string();
     }},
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
     [](Options& o, const std::string&) {
         // The summary's suspect days are counted as the run goes, where the station's place is known.
         o.summary = o.plan.judgeSuspects = true;
         return std::string();
     }},
    {"--reference", "monthly|clear-sky",
     "what a day's exposure is divided by: monthly (the default) is\n"
     "its calendar month's reference from the file's high values;\n"
     "clear-sky is the day's clear-sky exposure at the station\n"
     "(FAO-56: Rso = (0.75 + 2e-5 z) Ra), which needs its latitude\n"
     "and a sun that rises every day there\n",
     [](Options& o, const std::string& v) {
         if (v != "monthly" && v != "clear-sky")
             return "option '--reference' takes monthly or clear-sky, not '" + platform::printable(v) + "'";
         o.plan.clearSky = v == "clear-sky";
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
    {"--jobs", "N",
     "convert N inputs at a time (default: one for each processor,\n"
     "at most 6); 1 converts them one after another; messages and\n"
     "files come in the inputs' order either way; with --plot, one\n"
     "at a time; a lone input of 4 MiB or more is parsed on N\n"
     "threads, 3 at most\n",
     [](Options& o, const std::string& v) {
         if (const std::string error = placeOption("--jobs", v, 1, 1024, o.jobs); !error.empty())
             return error;
         if (*o.jobs != std::floor(*o.jobs))
             return "option '--jobs' needs a whole number, not '" + platform::printable(v) + "'";
         return std::string();
     }},
    {"--help", "", "show this help and exit\n", turnOn<&Options::help>},
    {"--version", "", "show the version and exit\n", turnOn<&Options::version>},
};

std::string usageOf(const Option& option) {
    std::string text(option.name);
    // Built by appending: GCC 12 for Windows warns falsely about " " + a temporary string.
    if (!option.value.empty()) {
        text += ' ';
        text += option.value;
    }
    return text;
}

} // namespace

unsigned jobsOf(const Options& options) {
    if (options.jobs) return static_cast<unsigned>(*options.jobs);
    // Beyond a few, the renames, one pair after another, take the time that more runs would save, and
    // each run under way holds a megabyte or more (bench/batch.sh, 400 station files).
    constexpr unsigned kMostByDefault = 6;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostByDefault);
}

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

const std::vector<std::string_view>& optionTableNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Option& option : kOptions)
            list.push_back(option.name);
        return list;
    }();
    return names;
}

namespace {

// A word that stands for an option (or several), so it is no value of the option before it.
bool isOptionWord(std::string_view word) {
    return word.starts_with('-') && !optionsNamed(nameIn(word), optionTableNames()).empty();
}

} // namespace

std::optional<UsageError> parseArguments(const std::vector<std::string>& arguments, Options& options) {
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
        if (named.empty()) return UsageError{unknownOption(word, optionTableNames())};
        if (named.size() > 1) {
            std::vector<std::string_view> candidates;
            for (const std::size_t k : named)
                candidates.push_back(kOptions[k].name);
            return UsageError{ambiguousOption(name, candidates)};
        }
        const Option* option = &kOptions[named.front()];
        const bool valueInWord = word.size() > name.size();
        std::string value;
        if (option->value.empty()) {
            if (valueInWord) return UsageError{"option '" + std::string(option->name) + "' takes no value"};
        } else if (valueInWord) {
            value = word.substr(name.size() + 1);
        } else {
            // A forgotten value must not take the next word: a file name or an option in its place would be
            // written over or lost.
            if (i + 1 == arguments.size() || isOptionWord(arguments[i + 1]))
                return UsageError{"option '" + std::string(option->name) + "' needs a value"};
            value = arguments[++i];
        }
        if (std::string error = option->take(options, value); !error.empty())
            return UsageError{std::move(error)};
        if (options.help || options.version) return {};
    }
    return {};
}

int reportUsageError(std::ostream& err, const UsageError& error) {
    err << "cloudcover-convert: " << error.message << "\n"
        << "Try 'cloudcover-convert --help' for more information.\n";
    return kExitUsage;
}

} // namespace cli
