#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace conversion {

// A station whose place is known without its note.
struct KnownStation {
    std::string number; // six digits, as the Bureau writes it in its files: "009021"
    std::string name;   // empty when the stations file gives none
    double latitude = 0;
    std::optional<double> longitude;
    std::optional<double> height; // metres above mean sea level
    // "bom" or "silo" for the shipped table's lists, else the stations file it came from.
    std::string source;
};

// A stations file that cannot be read as one; the line number says where.
class StationTableError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// Stations found by their number, whatever leading zeros it is written with ("9021" finds "009021").
class StationTable {
public:
    // A file of stations a user gives: one a line, "number,latitude,height" and optionally ",name";
    // empty lines, lines starting with '#' and a first line that is a header are passed over. Raises
    // StationTableError naming origin and the line.
    static StationTable parseUserFile(std::string_view text, const std::string& origin);
    // The same, read from a plain file of at most kMaxUserFileSize bytes; StationTableError when it cannot be
    // read.
    static StationTable readUserFile(const std::string& path);
    static constexpr std::uint64_t kMaxUserFileSize = std::uint64_t{16} << 20;

    // Nothing for a number no entry has, or a text that is no station number.
    const KnownStation* find(std::string_view number) const;
    std::size_t size() const { return m_entries.size(); }

private:
    std::unordered_map<std::string, KnownStation> m_entries; // by the number without leading zeros
};

// The table the programs are built with: the Bureau of Meteorology's list, with the SILO list for the
// stations it lacks (share/stations.csv, made by tools/build-station-table.py). A station is looked up in
// its text, not parsed with the 8,000 others: the whole table cost a run 26 million instructions, three
// quarters of a small file's conversion. Nothing for a number no entry has, or a text that is no number.
// The entry found lives until the program ends.
const KnownStation* findShippedStation(std::string_view number);
// How many stations the shipped table holds.
std::size_t shippedStationCount();

// "9021" or "09021" -> "009021": a station number as the Bureau writes it; empty for a text that is no
// station number (digits only, at most six of them after the leading zeros).
std::string bureauNumber(std::string_view number);

} // namespace conversion
