#include "StationDetails.h"

#include "StationTable.h"

#include "Download.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/ZipArchive.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace conversion {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// "  Station   Name " -> "station name": keys are compared in this form.
std::string normalisedKey(std::string_view key) {
    std::string normal;
    bool gap = false;
    for (char c : trimmed(key)) {
        if (isSpace(c)) {
            gap = true;
            continue;
        }
        if (gap && !normal.empty()) normal += ' ';
        gap = false;
        normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return normal;
}

} // namespace

StationDetails parseStationDetails(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // a UTF-8 byte-order mark
    StationDetails details;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key = normalisedKey(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        std::string* detail = nullptr;
        if (key == "station name")
            detail = &details.name;
        else if (key.find("station number") != std::string::npos)
            detail = &details.number;
        else if (key.starts_with("latitude"))
            detail = &details.latitude;
        else if (key.starts_with("longitude"))
            detail = &details.longitude;
        else if (key.starts_with("height of station"))
            detail = &details.height;
        if (detail && detail->empty()) detail->assign(value);
    }
    return details;
}

std::string notePathBeside(const std::string& csvPath) {
    const std::string_view directory = platform::os::folderWithSeparator(csvPath);
    const std::string_view name = std::string_view(csvPath).substr(directory.size());
    if (name.size() <= kDataSuffix.size() || !endsWithNoCase(name, kDataSuffix)) return {};
    return std::string(csvPath.substr(0, csvPath.size() - kDataSuffix.size())) + std::string(kNoteSuffix);
}

std::optional<std::string> findNoteText(const std::string& inputPath) {
    return findNoteText(inputPath, isArchiveInput(inputPath));
}

std::optional<std::string> findNoteText(const platform::ZipArchive& archive) {
    try {
        const std::optional<std::string> note =
            noteEntryOf(archive.fileNames(), dataEntryOf(archive.fileNames()));
        if (!note) return std::nullopt;
        return archive.read(*note, platform::ZipArchive::kMaxNoteSize);
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> findNoteText(const std::string& inputPath, bool archive) {
    try {
        if (archive) return findNoteText(platform::ZipArchive(inputPath));
        const std::string notePath = notePathBeside(inputPath);
        platform::os::FileStatus status;
        // Only a plain file of a note's size: a pipe or a huge file under that name is not read.
        if (notePath.empty() || !platform::os::statusOf(notePath, status) ||
            status.kind != platform::os::FileKind::Regular ||
            status.size > platform::ZipArchive::kMaxNoteSize)
            return std::nullopt;
        std::string text = platform::readWholeFile(notePath);
        if (text.size() > platform::ZipArchive::kMaxNoteSize) return std::nullopt;
        return text;
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
}

std::string bureauStationNumber(std::string_view number) {
    // What is no plain number (blanks around it included) is kept as written.
    const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
    const std::string bureau = digits ? bureauNumber(number) : std::string();
    return bureau.empty() ? std::string(number) : bureau;
}

std::optional<double> decimalOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The note's latitude, when it is one.
std::optional<double> notedLatitude(const StationDetails& station) {
    const std::optional<double> noted = decimalOf(station.latitude);
    return noted && std::abs(*noted) <= 90 ? noted : std::nullopt;
}

} // namespace

PlaceSources placeSourcesOf(const StationDetails& station, std::optional<double> latitude,
                            std::optional<double> elevation) {
    PlaceSources sources;
    if (latitude)
        sources.latitude = PlaceSource::Option;
    else if (notedLatitude(station))
        sources.latitude = PlaceSource::Note;
    if (elevation)
        sources.elevation = PlaceSource::Option;
    else if (decimalOf(station.height))
        sources.elevation = PlaceSource::Note;
    return sources;
}

std::optional<solar::Site> siteOf(const StationDetails& station, std::optional<double> latitude,
                                  std::optional<double> elevation) {
    if (!latitude) latitude = notedLatitude(station);
    if (!latitude) return std::nullopt;
    if (!elevation) elevation = decimalOf(station.height);
    return solar::Site{*latitude, elevation.value_or(0)};
}

} // namespace conversion
