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
    return platform::printable(path.substr(platform::directoryWithSeparator(path).size()));
}

} // namespace

bool IsArchiveInput(const std::string& inputPath) {
    if (platform::isZipFile(inputPath)) return true;
    // Only a plain file by its name: libzip would wait for a writer on a pipe named "x.zip".
    platform::os::FileStatus status;
    return endsWithNoCase(inputPath, ".zip") && platform::os::statusOf(inputPath, status) &&
           status.kind == platform::os::FileKind::Regular;
}

InputSource LoadInput(const std::string& inputPath) {
    InputSource source;
    if (IsArchiveInput(inputPath)) {
        DownloadedArchive archive = openDownload(inputPath);
        source.content = std::move(archive.content);
        if (archive.noteText) source.station = ParseStationDetails(*archive.noteText);
        source.displayName = fileName(inputPath) + " (" + fileName(archive.dataEntryName) + ")";
        return source;
    }
    if (const std::optional<std::string> note = FindNoteText(inputPath))
        source.station = ParseStationDetails(*note);
    source.displayName = fileName(inputPath);
    return source;
}

std::string StationNumberOf(const std::string& inputPath) {
    try {
        InputSource source = LoadInput(inputPath);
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

std::optional<ConvertedInput> ConvertInput(const std::string& inputPath, const std::string& outputDirectory,
                                           const std::string& outputName, const InputChoices& choices) {
    ConvertedInput converted{LoadInput(inputPath), {}};
    checkOutputName(outputName);
    const auto missing = [&] {
        return MissingInputError(platform::os::isDirectory(inputPath) ? "Is a directory" : "No such file");
    };
    if (!converted.source.content && !platform::fileExists(inputPath)) throw missing();
    if (choices.mayWrite && !choices.mayWrite()) return std::nullopt;
    converted.results.keepDays = choices.keepDays;
    // A downloaded archive is converted from its data entry as it is read; anything else from its path.
    if (converted.source.content)
        ConvertContent(std::move(*converted.source.content), inputPath, outputDirectory, outputName,
                       &converted.results, choices.reference);
    else if (!RunConversion(inputPath, outputDirectory, outputName, &converted.results, choices.reference))
        throw missing();
    converted.source.content.reset();
    return converted;
}

} // namespace conversion
