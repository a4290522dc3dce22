#include "Converter.h"

#include "CallPlan.h"
#include "CallRun.h"
#include "CommandLine.h"

#include <optional>
#include <ostream>

#ifndef CLOUDCOVER_VERSION
#define CLOUDCOVER_VERSION "unknown"
#endif

// The converter in three parts: the command line (CommandLine), the call's plan (CallPlan) and its run
// (CallRun); this file only joins them.
namespace cli {
namespace {

int convertAll(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool showProgress) {
    Options options;
    if (const std::optional<UsageError> error = parseArguments(arguments, options))
        return reportUsageError(err, *error);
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
