#pragma once

// The conversion run itself and the errors it raises; callers come in through Conversion.h.

#include "Errors.h"
#include "OutputNames.h"
#include "RunResults.h"
#include "SolarRadiation.h"
#include "platform/Exceptions.h"
#include "platform/ReplacingFile.h"
#include "platform/ZipArchive.h"

#include <optional>
#include <string>

namespace conversion {

// A data line whose month lies outside 0 to 12.
class InvalidMonthError : public InputError {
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
class NotSolarExposureError : public InputError {
public:
    using InputError::InputError;
};

// The engine's run, behind the door of Conversion.h, on a pair worked out already: convertInput gives it
// the plan's. An archive's entry is
// read as it is converted; inputPath then names the archive, so that no output overwrites it.
// What a day's exposure is divided by. By default the month's reference from its slot table; with a site,
// the day's clear-sky exposure there, which follows the sun through the month and needs no long record.
// And where the days are judged against the sun, when a summary wants them judged.
struct ReferenceChoice {
    std::optional<solar::Site> clearSky = {};
    // With a site, the run counts the suspect days there as it goes (see summarize), so that a summary
    // needs no day kept.
    std::optional<solar::Site> suspectsAt = {};
};

namespace detail {
// Raises MissingInputError when path names no file to convert.
void requireInput(const std::string& path);
// With a batch, the pair joins it; its number there while it waits. A large input is read and its lines
// laid out on threads threads (see InputChoices::threads).
std::optional<std::size_t> convertFile(const std::string& inputPath, const OutputPair& outputs,
                                       RunResults* results, const ReferenceChoice& reference,
                                       platform::BatchOfFiles* batch = nullptr, unsigned threads = 1);
std::optional<std::size_t> convertContent(platform::ZipEntryReader content, const std::string& inputPath,
                                          const OutputPair& outputs, RunResults* results,
                                          const ReferenceChoice& reference,
                                          platform::BatchOfFiles* batch = nullptr, unsigned threads = 1);
} // namespace detail

} // namespace conversion
