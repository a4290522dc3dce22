#pragma once

#include "ConversionRun.h"
#include "RunResults.h"
#include "StationDetails.h"
#include "platform/Exceptions.h"
#include "platform/ZipArchive.h"

#include <functional>
#include <optional>
#include <string>

namespace conversion {

// An input as the converter and the window take it: a CSV file, or a zip archive as it is downloaded.
struct InputSource {
    // The bytes to convert when they do not come from the path itself (the data entry of an archive,
    // open and read as the engine goes); empty when the engine reads the path as before, so a missing
    // or unreadable CSV is reported as it always was.
    std::optional<platform::ZipEntryReader> content;
    // From the archive's note or the note beside the CSV; empty details when there is none.
    StationDetails station;
    // What to call the input in a summary or a title: the file name, and for an archive the entry
    // converted, e.g. "IDCJAC0016_009021_1800.zip (IDCJAC0016_009021_1800_Data.csv)".
    std::string displayName;
};

// True when a path is to be read as a zip archive: it starts like one, or its name ends in ".zip"
// (so that a damaged download gets the archive's message and not a message about CSV lines).
bool IsArchiveInput(const std::string& inputPath);

// Loads what an input needs before conversion. For an archive this opens the data entry and raises
// platform::Exception with the archive's message when it is refused (nothing is written then); for anything
// else it reads only the note beside it and never fails.
InputSource LoadInput(const std::string& inputPath);

// The station number of the input's first data line (its second field), for telling apart the stations of
// several inputs; empty when the input cannot be read or its line gives none.
std::string StationNumberOf(const std::string& inputPath);

// A path with nothing to convert behind it; the message is "No such file" or "Is a directory".
class MissingInputError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// What a run of one input may be asked beyond its path and its outputs.
struct InputChoices {
    ReferenceChoice reference = {};
    // Every run is judged by its months and summed up as it goes; only a chart or a details file needs its
    // days.
    bool keepDays = true;
    // Asked once the input is known to be there and before anything is written; false ends the run, which
    // then writes nothing.
    std::function<bool()> mayWrite = {};
};

// An input converted: where it came from and what the run found.
struct ConvertedInput {
    InputSource source;
    RunResults results;
};

// The one way from a path to the two files, for the window and the converter alike: loads a CSV file or a
// downloaded zip archive, converts it into outputDirectory + outputName and the combined file beside it,
// and returns what it found. Raises MissingInputError when the path names no file, OutputNameError for a
// name that is no file name, and every other failure as a platform::Exception (see RunConversion). Empty
// only when choices.mayWrite said no.
std::optional<ConvertedInput> ConvertInput(const std::string& inputPath, const std::string& outputDirectory,
                                           const std::string& outputName, const InputChoices& choices = {});

} // namespace conversion
