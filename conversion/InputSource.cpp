#include "InputSource.h"

#include "Download.h"
#include "LineReader.h"
#include "OutputNames.h"
#include "RecordParser.h"

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"
#include "platform/ZipArchive.h"

#include <algorithm>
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

} // namespace

InputSource OpenInput(const std::string& inputPath) {
    InputSource source;
    if (IsArchiveInput(inputPath)) {
        DownloadedArchive archive = openDownload(inputPath);
        source.content = std::move(archive.content);
        source.displayName = fileName(inputPath) + " (" + fileName(archive.dataEntryName) + ")";
        return source;
    }
    source.displayName = fileName(inputPath);
    return source;
}

std::string StationNumberOf(const std::string& inputPath) {
    try {
        InputSource source = OpenInput(inputPath);
        LineReader lines = source.content ? LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(
                                                std::move(*source.content)))
                                          : LineReader::fromFile(inputPath);
        std::string_view line;
        if (!lines.next(line) || !lines.next(line)) return {};
        const auto first = std::find_if(line.begin(), line.end(), detail::isDelimiter);
        if (first == line.end()) return {};
        return std::string(first + 1, std::find_if(first + 1, line.end(), detail::isDelimiter));
    } catch (const std::exception&) {
        return {}; // the conversion says what is wrong with it
    }
}

InputPlan PlanInput(const std::string& inputPath, const PlanRequest& request) {
    InputPlan plan;
    plan.input = inputPath;
    const std::string name = expandName(request.name, inputPath);
    // A stem is a file name already, but one such as ".." is not a name to write to.
    checkOutputName(name);
    plan.outputs =
        outputPairIn(request.folder ? asDirectory(*request.folder) : outputFolderOf(inputPath), name);
    if (request.details) plan.details = extraOutput(request, *request.details, inputPath);
    if (request.plot) plan.plot = extraOutput(request, *request.plot, inputPath);
    if (platform::fileExists(inputPath)) plan.inputKey = platform::fileKeyOf(inputPath);
    if (const std::optional<std::string> note = FindNoteText(inputPath))
        plan.station = ParseStationDetails(*note);
    plan.site = SiteOf(plan.station, request.latitude, request.elevation);
    return plan;
}

std::optional<ConvertedInput> ConvertInput(const InputPlan& plan, const InputChoices& choices) {
    ConvertedInput converted{OpenInput(plan.input), {}};
    converted.source.station = plan.station;
    if (!converted.source.content) detail::requireInput(plan.input);
    if (choices.mayWrite && !choices.mayWrite()) return std::nullopt;
    converted.results.keepDays = choices.keepDays;
    // A downloaded archive is converted from its data entry as it is read; anything else from its path.
    if (converted.source.content)
        detail::convertContent(std::move(*converted.source.content), plan.input, plan.outputs,
                               &converted.results, plan.reference);
    else
        detail::convertFile(plan.input, plan.outputs, &converted.results, plan.reference);
    converted.source.content.reset();
    return converted;
}

} // namespace conversion
