#pragma once

#include "StationDetails.h"
#include "platform/ZipArchive.h"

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

} // namespace conversion
