#pragma once

// The converter's command line: the table of its options, --help made from it, and the command line taken
// apart into what it asks for.

#include "PlotPlugin.h"
#include "conversion/Conversion.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A command line the converter cannot act on: what is wrong with it, as one line.
struct UsageError {
    std::string message;
};

// Says a usage error on err with the hint to --help; the exit code for it.
int reportUsageError(std::ostream& err, const UsageError& error);

// What the command line asks for.
struct Options {
    // What every input asks of its plan: the names of its files and the station's place.
    conversion::PlanRequest plan;
    std::vector<std::string> inputs;
    bool summary = false;
    bool force = false;
    std::optional<double> wait; // seconds, for another run writing the same pair
    std::optional<double> jobs; // inputs converted at once
    // How the chart of --plot looks; the options that shape it, for the error when there is no chart.
    PlotOptions plot;
    std::string plotTitle;
    std::vector<std::string_view> plotShapedBy;
    bool help = false;
    bool version = false;
};

// Takes the command line apart into options and inputs; nothing when it is fine.
std::optional<UsageError> parseArguments(const std::vector<std::string>& arguments, Options& options);

// How many inputs are converted at once (--jobs, by default one a core and at most a few).
unsigned jobsOf(const Options& options);

// The usage lines and the options, as --help shows them.
std::string helpText();

// Every option's name, in the order --help lists them.
const std::vector<std::string_view>& optionTableNames();

} // namespace cli
