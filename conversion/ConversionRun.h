#pragma once

#include "RunResults.h"
#include "SolarRadiation.h"
#include "platform/Exceptions.h"
#include "platform/ZipArchive.h"

#include <optional>
#include <string>

namespace conversion {

// A data line whose month lies outside 0 to 12.
class InvalidMonthError : public platform::Exception {
public:
    InvalidMonthError(long long month, long long lineNumber);
};

// A file in which no data line gives a usable exposure: its result would say nothing.
class NoExposureError : public platform::Exception {
public:
    NoExposureError();
};

// A file that is something other than daily solar exposure: another of the Bureau's products (named by
// the code in a data line's first field) or one of this program's own outputs given back as input.
class NotSolarExposureError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// What a day's exposure is divided by. By default the month's reference from its slot table; with a site,
// the day's clear-sky exposure there, which follows the sun through the month and needs no long record.
// And where the days are judged against the sun, when a summary wants them judged.
struct ReferenceChoice {
    std::optional<solar::Site> clearSky = {};
    // With a site, the run counts the suspect days there as it goes (see summarize), so that a summary
    // needs no day kept.
    std::optional<solar::Site> suspectsAt = {};
};

// Converts the solar-exposure file at inputPath into the cloud cover file outputDirectory + outputName
// and the combined file outputDirectory + combinedName(outputName). The directory text is used as given, so
// it ends with a separator (or is empty for the working directory). When results is not null, it
// receives every day and month as written.
//
// Returns false, having read and written nothing, when inputPath names no existing file. Every other
// failure is raised as a platform::Exception (with the line number of the input line that caused it,
// where one did; an output name that is no file name before anything is read). The two files are
// replaced as a pair, so on a failure both keep what they held before.
bool RunConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName, RunResults* results = nullptr,
                   const ReferenceChoice& reference = {});

// The same on an archive's entry, read as it is converted. inputPath names the archive, so that no output
// overwrites it; every failure is raised.
void ConvertContent(platform::ZipEntryReader content, const std::string& inputPath,
                    const std::string& outputDirectory, const std::string& outputName, RunResults* results,
                    const ReferenceChoice& reference = {});

} // namespace conversion
