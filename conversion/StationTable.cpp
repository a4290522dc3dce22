#include "StationTable.h"

#include "StationDetails.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace conversion {

// The text of share/stations.csv, compiled in so that the table is found wherever the program is.
extern const char kShippedStations[];
extern const std::size_t kShippedStationsSize;

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

std::string withoutLeadingZeros(std::string_view number) {
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    return std::string(number);
}

// Calls take(fields, lineNumber) for every line of text but empty lines and comments.
template <typename Take> void forEachLine(std::string_view text, Take take) {
    long long lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        take(fieldsOf(line), lineNumber);
    }
}

} // namespace

namespace {

std::string_view shippedText() {
    return {kShippedStations, kShippedStationsSize};
}

// A line of the shipped table: number, name, latitude, longitude, height, source.
std::optional<KnownStation> shippedEntryOf(std::string_view line) {
    const std::vector<std::string_view> fields = fieldsOf(trimmed(line));
    if (fields.size() != 6) return std::nullopt;
    KnownStation station;
    station.number = bureauNumber(fields[0]);
    const std::optional<double> latitude = decimalOf(fields[2]);
    if (station.number.empty() || !latitude) return std::nullopt;
    station.name = fields[1];
    station.latitude = *latitude;
    station.longitude = decimalOf(fields[3]);
    station.height = decimalOf(fields[4]);
    station.source = fields[5];
    return station;
}

} // namespace

const KnownStation* findShippedStation(std::string_view number) {
    const std::string bureau = bureauNumber(number);
    if (bureau.empty()) return nullptr;
    // Found entries are kept, so that a pointer handed out stays valid; the window and the converter's
    // threads may ask at once.
    static std::mutex mutex;
    static std::map<std::string, std::optional<KnownStation>> found;
    const std::lock_guard lock(mutex);
    auto [entry, fresh] = found.try_emplace(bureau);
    if (fresh) {
        const std::string_view text = shippedText();
        // The header comes first, so every entry follows a line break.
        const std::size_t at = text.find("\n" + bureau + ",");
        if (at != std::string_view::npos) {
            const std::size_t start = at + 1;
            entry->second = shippedEntryOf(text.substr(start, text.find('\n', start) - start));
        }
    }
    return entry->second ? &*entry->second : nullptr;
}

std::size_t shippedStationCount() {
    const std::string_view text = shippedText();
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines - 1; // the header
}

StationTable StationTable::parseUserFile(std::string_view text, const std::string& origin) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    StationTable table;
    bool first = true;
    forEachLine(text, [&](const std::vector<std::string_view>& fields, long long lineNumber) {
        const bool header = first && bureauNumber(fields[0]).empty();
        first = false;
        if (header) return;
        const auto fail = [&](const std::string& why) {
            throw StationTableError(origin + ":" + std::to_string(lineNumber) + ": " + why);
        };
        if (fields.size() < 3)
            fail("a station needs its number, latitude and height: 'number,latitude,height[,name]'");
        KnownStation station;
        station.number = bureauNumber(fields[0]);
        if (station.number.empty()) fail("'" + platform::printable(fields[0]) + "' is no station number");
        const std::optional<double> latitude = decimalOf(fields[1]);
        if (!latitude || std::abs(*latitude) > 90)
            fail("the latitude needs a number from -90 to 90, not '" + platform::printable(fields[1]) + "'");
        const std::optional<double> height = decimalOf(fields[2]);
        if (!height || *height < -500 || *height > 9000)
            fail("the height needs a number from -500 to 9000 metres, not '" +
                 platform::printable(fields[2]) + "'");
        station.latitude = *latitude;
        station.height = height;
        // A name may hold commas: the rest of the line is the name.
        for (std::size_t i = 3; i < fields.size(); ++i) {
            if (i > 3) station.name += ',';
            station.name += fields[i];
        }
        station.name = platform::printable(station.name);
        station.source = origin;
        table.m_entries[withoutLeadingZeros(station.number)] = std::move(station);
    });
    return table;
}

StationTable StationTable::readUserFile(const std::string& path) {
    const std::string shown = platform::printable(path);
    platform::os::FileStatus status;
    // A pipe or a device under that name is not waited on, nor a huge file read.
    if (!platform::os::statusOf(path, status))
        throw StationTableError("cannot read the stations file \"" + shown + "\": No such file");
    if (status.kind != platform::os::FileKind::Regular)
        throw StationTableError("cannot read the stations file \"" + shown + "\": it is not a plain file");
    if (status.size > kMaxUserFileSize)
        throw StationTableError("cannot read the stations file \"" + shown + "\": it is larger than 16 MiB");
    std::string text;
    try {
        text = platform::readWholeFile(path);
    } catch (const platform::Exception& error) {
        throw StationTableError("cannot read the stations file \"" + shown + "\": " + error.what());
    }
    return parseUserFile(text, shown);
}

const KnownStation* StationTable::find(std::string_view number) const {
    const std::string bureau = bureauNumber(number);
    if (bureau.empty()) return nullptr;
    const auto found = m_entries.find(withoutLeadingZeros(bureau));
    return found == m_entries.end() ? nullptr : &found->second;
}

std::string bureauNumber(std::string_view number) {
    number = trimmed(number);
    if (number.empty()) return {};
    for (char c : number)
        if (c < '0' || c > '9') return {};
    std::string digits = withoutLeadingZeros(number);
    if (digits.size() > 6) return {};
    return std::string(6 - digits.size(), '0') + digits;
}

} // namespace conversion
