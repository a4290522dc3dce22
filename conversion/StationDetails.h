#pragma once

#include "SolarRadiation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ZipArchive;
}

namespace conversion {

// The station a download comes from, as its note file tells it. A detail the note does not give is
// empty; the texts are kept as written (the number keeps its leading zeros).
struct StationDetails {
    std::string name;
    std::string number;
    std::string latitude;
    std::string longitude;
    std::string height; // metres above mean sea level

    bool operator==(const StationDetails&) const = default;
};

// A station number as the Bureau writes it, six digits with leading zeros: a note may give 72150 for
// 072150. Anything but a number of one to five digits is kept as it is.
std::string bureauStationNumber(std::string_view number);

// Reads the "Station details" lines of a note: "Station name:", "Bureau of Meteorology station
// number:", "Latitude ...:", "Longitude ...:" and "Height of station above mean sea level ...:". Keys are
// matched without regard to case or spacing, the value is what follows the line's first colon; LF and CR LF
// line ends alike. The first line of each kind counts; lines without a colon are prose and never a detail.
StationDetails parseStationDetails(std::string_view noteText);

// The note that lies beside a CSV input: "X_Data.csv" -> "X_Note.txt" (the suffix matched without
// regard to case, the note's name in the Bureau's spelling). Empty for a name without that suffix.
std::string notePathBeside(const std::string& csvPath);

// The note's text for an input: the note entry of a zip archive, or the note file beside a CSV input.
// Nothing when there is none or it cannot be read (it only adds details; the conversion goes on).
std::optional<std::string> findNoteText(const std::string& inputPath);
// The same for an input whose plan knows whether it is an archive (isArchiveInput).
std::optional<std::string> findNoteText(const std::string& inputPath, bool archive);
// The note entry's text of an archive already open.
std::optional<std::string> findNoteText(const platform::ZipArchive& archive);

// A decimal number as a note or a command line writes it ("-31.93", "+15", spaces around), whatever the
// locale; nothing for any other text.
std::optional<double> decimalOf(std::string_view text);

// Where a detail of the station's place came from: the download's note, the command line, the user's
// --stations file or the shipped table of stations. None for a height nobody gave, which counts as sea level.
enum class PlaceSource : std::uint8_t { None, Note, Option, StationsFile, Table };
// As the summary writes it: "note", "option", "stations-file", "table", "none". Inline, so that a reader of
// summaries (the chart's plugin) links no note reading.
constexpr const char* placeSourceName(PlaceSource source) {
    switch (source) {
    case PlaceSource::None:
        return "none";
    case PlaceSource::Note:
        return "note";
    case PlaceSource::Option:
        return "option";
    case PlaceSource::StationsFile:
        return "stations-file";
    case PlaceSource::Table:
        return "table";
    }
    return "none";
}

struct PlaceSources {
    PlaceSource latitude = PlaceSource::None;
    PlaceSource elevation = PlaceSource::None;
};

// Where siteOf takes the latitude and height from, for the same arguments.
PlaceSources placeSourcesOf(const StationDetails& station, std::optional<double> latitude = {},
                            std::optional<double> elevation = {});

// The station's place for the sun: the latitude and height given, else the note's. Nothing without a
// latitude from -90 to 90; a height nobody gives counts as sea level.
std::optional<solar::Site> siteOf(const StationDetails& station, std::optional<double> latitude = {},
                                  std::optional<double> elevation = {});

} // namespace conversion
