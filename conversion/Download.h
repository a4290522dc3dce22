#pragma once

#include "platform/ZipArchive.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the Bureau names the files of a download: "<stem>_Data.csv" and its note "<stem>_Note.txt", in a
// zip archive or unpacked beside each other.
namespace conversion {

inline constexpr std::string_view kDataSuffix = "_Data.csv";
inline constexpr std::string_view kNoteSuffix = "_Note.txt";

// True when text ends in suffix, ASCII letters compared without regard to case.
bool endsWithNoCase(std::string_view text, std::string_view suffix);

// True when a path is to be read as a zip archive: it starts like one, or its name ends in ".zip"
// (so that a damaged download gets the archive's message and not a message about CSV lines).
bool isArchiveInput(const std::string& inputPath);

// A refusal names at most this many entries, and says how many more there are.
inline constexpr std::size_t kNamesShown = 5;

// The entry holding the data among an archive's file entries: the only one whose name ends in "_Data.csv"
// (any case) or, when none does, the only one ending in ".csv"; the shadow entries macOS packs are never
// data. Raises platform::Exception when there is none or more than one.
std::string dataEntryOf(const std::vector<std::string>& entryNames);

// The note beside the data entry: "<stem>_Note.txt" for "<stem>_Data.csv", or else the only entry ending
// in "_Note.txt"; nothing when there is no such entry.
std::optional<std::string> noteEntryOf(const std::vector<std::string>& entryNames,
                                       const std::string& dataEntry);

// What a downloaded archive gives: the data entry, open to be read. Its note is read apart (findNoteText),
// once, when the input is planned.
struct DownloadedArchive {
    std::string dataEntryName;
    platform::ZipEntryReader content;
};

// Opens the archive, picks the data entry and opens it. Refusals as ZipArchive's.
DownloadedArchive openDownload(const std::string& path);

} // namespace conversion
