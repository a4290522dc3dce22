#pragma once

// The plan of a call: one job per input, each with every file it writes, checked together before anything
// is written (clashes, inputs and notes written over, files not ours, planted links, places and sizes).

#include "CommandLine.h"
#include "conversion/Conversion.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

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
inline bool tableForTheCall(const std::optional<std::string>& pattern) {
    return pattern && pattern->find(conversion::kStem) == std::string::npos;
}

// Turns what the user gave into one job per input, checked; the exit code when the call must stop first
// (what stops it is said on err, and nothing is written).
std::optional<int> planCall(Options& options, std::vector<Job>& jobs, std::ostream& err);

} // namespace cli
