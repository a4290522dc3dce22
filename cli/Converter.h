#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Exit codes of cloudcover-convert, as its --help tells them.
enum ExitCode { kExitSuccess = 0, kExitConversionFailed = 1, kExitUsage = 2 };

// Every option the converter takes, in the order --help lists them.
std::vector<std::string> optionNames();

// Runs the converter on the arguments after the program name. Results go to out, errors to err, one
// line each naming the input; progress lines go to err only when showProgress is set.
int runConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 bool showProgress);

} // namespace cli
