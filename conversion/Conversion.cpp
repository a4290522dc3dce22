#include "Conversion.h"

#include "Download.h"
#include "LineReader.h"
#include "OutputNames.h"
#include "RecordParser.h"

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"
#include "platform/ZipArchive.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

namespace conversion {
namespace {

// Entry names come from whoever made the archive: control characters would garble a title or a line.
std::string fileName(const std::string& path) {
    return platform::printable(platform::fileName(path));
}

// The folder as the start of a path: with a separator at its end.
std::string asDirectory(const std::string& folder) {
    if (folder.empty() || platform::os::isPathSeparator(folder.back())) return folder;
    return folder + "/";
}

// A relative details or plot path is taken from the output folder when one is given.
std::string extraOutput(const PlanRequest& request, const std::string& pattern, const std::string& input) {
    std::string path = expandName(pattern, input);
    if (request.folder && platform::isRelativePath(path)) path = asDirectory(*request.folder) + path;
    return path;
}

// A number from the table as a note writes it: as short as it reads back the same.
std::string numberText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// The entry for the input's station: the user's stations first, then the shipped table.
std::pair<const KnownStation*, PlaceSource> knownStation(const InputPlan& plan, const PlanRequest& request) {
    const std::string& number = plan.dataStation.empty() ? plan.station.number : plan.dataStation;
    if (request.stations)
        if (const KnownStation* known = request.stations->find(number))
            return {known, PlaceSource::StationsFile};
    return {findShippedStation(number), PlaceSource::Table};
}

// The station's place: the command line first, then the note, then the table; each detail the note leaves
// out is the table's.
void placeStation(InputPlan& plan, const PlanRequest& request) {
    StationDetails& station = plan.station;
    const std::optional<solar::Site> noted = siteOf(station);
    const bool needsTable = (!request.latitude && !noted) || station.name.empty() || station.number.empty() ||
                            (!request.elevation && station.height.empty());
    const auto [known, knownSource] =
        needsTable ? knownStation(plan, request) : std::pair<const KnownStation*, PlaceSource>{};
    std::optional<double> latitude = request.latitude;
    std::optional<double> elevation = request.elevation;
    PlaceSources& sources = plan.placeSources;
    sources = placeSourcesOf(station, request.latitude, request.elevation);
    if (sources.latitude == PlaceSource::None && known) {
        sources.latitude = knownSource;
        latitude = known->latitude;
    }
    if (known) {
        if (station.name.empty()) station.name = known->name;
        // A user's line without a name keeps the shipped table's.
        if (const KnownStation* shipped = findShippedStation(known->number); station.name.empty() && shipped)
            station.name = shipped->name;
        if (station.number.empty()) station.number = known->number;
    }
    // The table's place is told as the note's would be, where it is the one used.
    if (known && sources.latitude == knownSource) {
        station.latitude = numberText(known->latitude);
        if (station.longitude.empty() && known->longitude) station.longitude = numberText(*known->longitude);
    }
    if (sources.elevation == PlaceSource::None && known && known->height) {
        elevation = known->height;
        station.height = numberText(*known->height);
        sources.elevation = knownSource;
    }
    plan.site = siteOf(station, latitude, elevation);
    if (!plan.site) sources = {};
}

} // namespace

InputSource openInput(const std::string& inputPath) {
    return openInput(inputPath, isArchiveInput(inputPath));
}

InputSource openInput(const std::string& inputPath, bool archive) {
    InputSource source;
    if (archive) {
        DownloadedArchive archive = openDownload(inputPath);
        source.content = std::move(archive.content);
        source.displayName = fileName(inputPath) + " (" + fileName(archive.dataEntryName) + ")";
        return source;
    }
    source.displayName = fileName(inputPath);
    return source;
}

namespace {

// The second field of the first data line; empty when the input cannot be read or gives none, which the
// conversion then says.
template <typename OpenLines> std::string stationNumberIn(OpenLines open) {
    try {
        LineReader lines = open();
        std::string_view line;
        if (!lines.next(line) || !lines.next(line)) return {};
        const auto first = std::find_if(line.begin(), line.end(), detail::isDelimiter);
        if (first == line.end()) return {};
        return std::string(first + 1, std::find_if(first + 1, line.end(), detail::isDelimiter));
    } catch (const std::exception&) {
        return {};
    }
}

// What the plan reads of the input itself: the station number of its first data line (an input that is
// there) and its note, an archive opened once for both.
void readStationAndNote(InputPlan& plan) {
    std::optional<std::string> note;
    if (!plan.archive) {
        if (plan.inputKey)
            plan.dataStation = stationNumberIn([&] { return LineReader::fromFile(plan.input); });
        note = findNoteText(plan.input, false);
    } else {
        try {
            const platform::ZipArchive archive(plan.input);
            plan.dataStation = stationNumberIn([&] {
                return LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(
                    archive.open(dataEntryOf(archive.fileNames()))));
            });
            note = findNoteText(archive);
        } catch (const platform::Exception&) {
            // The run says what is wrong with the archive.
        }
    }
    if (note) plan.station = parseStationDetails(*note);
}

} // namespace

void checkRequest(const PlanRequest& request) {
    checkOutputName(request.name);
    checkPlaceholders(request.name, "output name");
    const std::pair<const std::optional<std::string>*, std::string_view> paths[] = {
        {&request.details, "details file"},
        {&request.monthly, "monthly file"},
        {&request.plot, "chart file"}};
    for (const auto& [path, what] : paths)
        if (*path) checkPlaceholders(**path, what);
}

InputPlan planInput(const std::string& inputPath, const PlanRequest& request) {
    checkRequest(request);
    InputPlan plan;
    plan.input = inputPath;
    const std::string name = expandName(request.name, inputPath);
    // A stem is a file name already, but one such as ".." is not a name to write to.
    checkOutputName(name);
    plan.outputs =
        outputPairIn(request.folder ? asDirectory(*request.folder) : outputFolderOf(inputPath), name);
    if (request.details) plan.details = extraOutput(request, *request.details, inputPath);
    if (request.monthly) plan.monthly = extraOutput(request, *request.monthly, inputPath);
    if (request.plot) plan.plot = extraOutput(request, *request.plot, inputPath);
    plan.inputKey = platform::presentFileKeyOf(inputPath);
    plan.archive = plan.inputKey && isArchiveInput(inputPath);
    readStationAndNote(plan);
    placeStation(plan, request);
    if (request.clearSky) plan.reference.clearSky = plan.site;
    if (request.judgeSuspects) plan.reference.suspectsAt = plan.site;
    return plan;
}

std::string stationOf(const InputPlan& plan) {
    const std::string number = plan.station.number.empty() ? plan.dataStation : plan.station.number;
    return platform::printable(bureauStationNumber(number));
}

std::optional<ConvertedInput> convertInput(const InputPlan& plan, const InputChoices& choices) {
    // An input the plan found nowhere is told as missing; one that went since fails as it is opened.
    if (!plan.inputKey) detail::requireInput(plan.input);
    ConvertedInput converted{openInput(plan.input, plan.archive), {}, {}};
    converted.source.station = plan.station;
    if (choices.mayWrite && !choices.mayWrite()) return std::nullopt;
    converted.results.keepDays = choices.keepDays;
    // A downloaded archive is converted from its data entry as it is read; anything else from its path.
    if (converted.source.content)
        converted.waitingPair =
            detail::convertContent(std::move(*converted.source.content), plan.input, plan.outputs,
                                   &converted.results, plan.reference, choices.batch, choices.threads);
    else
        converted.waitingPair = detail::convertFile(plan.input, plan.outputs, &converted.results,
                                                    plan.reference, choices.batch, choices.threads);
    converted.source.content.reset();
    return converted;
}

} // namespace conversion
