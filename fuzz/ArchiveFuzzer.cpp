// The zip reader and the note parser on arbitrary bytes. Bytes that start like an archive are opened as
// one: every refusal is a platform::Exception, an accepted entry inflates to exactly the size it
// declares and never beyond the limits, and whatever it holds reads as lines; its note, when there is
// one, is parsed. Any other bytes are parsed as a note. Memory and time stay small because the reader
// stops at the limits on the bytes it produces, whatever the headers say.
#include "conversion/Download.h"
#include "conversion/LineReader.h"
#include "conversion/StationDetails.h"
#include "platform/Exceptions.h"
#include "platform/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "archive: %s\n", what);
    std::abort();
}

// One file for the whole campaign, in memory when the system offers it.
const std::string& archivePath() {
    static const std::string* const path = [] {
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/cloudcover-fuzz-zip-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* name = new std::string(pattern + "/input.zip");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::path(archivePath()).parent_path(), ignored);
        });
        return name;
    }();
    return *path;
}

void parseNote(std::string_view text) {
    const conversion::StationDetails details = conversion::parseStationDetails(text);
    // A detail is the rest of one line.
    for (const std::string* field :
         {&details.name, &details.number, &details.latitude, &details.longitude, &details.height})
        check(field->find('\n') == std::string::npos, "a station detail runs over a line break");
}

void readArchive() {
    const platform::ZipArchive archive(archivePath());
    const std::string data = conversion::dataEntryOf(archive.fileNames());
    platform::ZipEntryReader entry = archive.open(data);
    const std::size_t declared = entry.sizeHint();
    check(declared <= platform::ZipArchive::kMaxEntrySize, "an entry over the limit was opened");
    std::size_t produced = 0;
    char buffer[4096];
    for (std::size_t got; (got = entry.read(buffer, sizeof buffer)) > 0;)
        produced += got;
    check(produced == declared, "an entry read to its end is not the size it declares");
    conversion::LineReader lines =
        conversion::LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(archive.open(data)));
    for (std::string_view line; lines.next(line);) {
    }
    if (const auto note = conversion::noteEntryOf(archive.fileNames(), data))
        parseNote(archive.read(*note, platform::ZipArchive::kMaxNoteSize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.starts_with("PK")) {
        parseNote(bytes);
        return 0;
    }
    {
        std::ofstream file(archivePath(), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) std::abort();
    }
    try {
        readArchive();
    } catch (const platform::Exception&) {
        // A refusal, with its message: what a damaged or hostile archive gets.
    }
    return 0;
}
