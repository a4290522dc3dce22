#pragma once

#include "platform/Exceptions.h"

#include <string>
#include <string_view>

namespace legacy {

// A data line whose month lies outside 0 to 12.
class InvalidMonthError : public platform::Exception {
public:
    InvalidMonthError(long long month, long long lineNumber);
};

// Converts the solar-exposure file at inputPath into the cloud cover file outputDirectory + outputName
// and the combined file outputDirectory + "All" + outputName. The directory text is used as given, so
// it ends with a separator (or is empty for the working directory).
//
// Returns false, having read and written nothing, when inputPath names no existing file. Every other
// failure is raised as a platform::Exception; nothing is written unless the cloud cover file was
// saved before the combined file failed.
bool RunConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName);

namespace detail {
// The text a gap line becomes: the mean text takes the place of its value column, followed by ",i".
std::string fillGapLine(std::string_view line, std::string_view meanText);
} // namespace detail

} // namespace legacy
