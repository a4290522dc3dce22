#include "Download.h"

#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cctype>

namespace conversion {
namespace {

// Archives packed on macOS carry a shadow "._name" of every file under this folder; it is never data.
bool isMacMetadata(std::string_view name) {
    return name.starts_with("__MACOSX/") || name.find("/._") != std::string_view::npos ||
           name.starts_with("._");
}

// A message names a few entries, not all of them: an archive may list a hundred thousand.
std::string joinedNames(const std::vector<const std::string*>& names) {
    std::string text;
    const std::size_t shown = std::min(names.size(), kNamesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += platform::quotedPrintable(*names[i]);
    }
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

} // namespace

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::string dataEntryOf(const std::vector<std::string>& entryNames) {
    std::vector<const std::string*> data;
    std::vector<const std::string*> csv;
    for (const std::string& name : entryNames) {
        if (isMacMetadata(name)) continue;
        if (endsWithNoCase(name, kDataSuffix)) data.push_back(&name);
        if (endsWithNoCase(name, ".csv")) csv.push_back(&name);
    }
    const std::vector<const std::string*>& candidates = data.empty() ? csv : data;
    if (candidates.empty()) throw platform::Exception("The archive holds no CSV file");
    if (candidates.size() > 1)
        throw platform::Exception("The archive holds more than one CSV file to convert: " +
                                  joinedNames(candidates));
    return *candidates.front();
}

std::optional<std::string> noteEntryOf(const std::vector<std::string>& entryNames,
                                       const std::string& dataEntry) {
    std::vector<const std::string*> notes;
    for (const std::string& name : entryNames)
        if (!isMacMetadata(name) && endsWithNoCase(name, kNoteSuffix)) notes.push_back(&name);
    if (endsWithNoCase(dataEntry, kDataSuffix)) {
        const std::string_view stem(dataEntry.data(), dataEntry.size() - kDataSuffix.size());
        for (const std::string* note : notes)
            if (note->size() == stem.size() + kNoteSuffix.size() && std::string_view(*note).starts_with(stem))
                return *note;
    }
    if (notes.size() == 1) return *notes.front();
    return std::nullopt;
}

DownloadedArchive openDownload(const std::string& path) {
    const platform::ZipArchive archive(path);
    DownloadedArchive download;
    download.dataEntryName = dataEntryOf(archive.fileNames());
    download.content = archive.open(download.dataEntryName);
    return download;
}

bool isArchiveInput(const std::string& inputPath) {
    if (platform::isZipFile(inputPath)) return true;
    // Only a plain file by its name: libzip would wait for a writer on a pipe named "x.zip".
    platform::os::FileStatus status;
    return endsWithNoCase(inputPath, ".zip") && platform::os::statusOf(inputPath, status) &&
           status.kind == platform::os::FileKind::Regular;
}

} // namespace conversion
