#include "ZipArchive.h"

#include "Exceptions.h"
#include "TextEncoding.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// Entry names come from whoever made the archive: control characters would garble a message line.
std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size() + 2);
    shown += '"';
    shown += printable(name);
    shown += '"';
    return shown;
}

// Archives packed on macOS carry a shadow "._name" of every file under this folder; it is never data.
bool isMacMetadata(std::string_view name) {
    return name.starts_with("__MACOSX/") || name.find("/._") != std::string_view::npos ||
           name.starts_with("._");
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += shownName(name);
    }
    return text;
}

[[noreturn]] void raiseEntryError(const std::string& entryName, const std::string& reason) {
    throw Exception("The archive entry " + shownName(entryName) + " " + reason);
}

class OpenEntry {
public:
    explicit OpenEntry(zip_file_t* file) : m_file(file) {}
    ~OpenEntry() { zip_fclose(m_file); }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    zip_file_t* get() const { return m_file; }

private:
    zip_file_t* m_file;
};

} // namespace

ZipArchive::ZipArchive(const std::string& path) {
    int errorCode = 0;
    if (path.find('\0') == std::string::npos)
        m_archive = zip_open(path.c_str(), ZIP_RDONLY, &errorCode);
    else
        errorCode = ZIP_ER_NOENT;
    if (!m_archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Exception("Cannot open archive \"" + printable(path) + "\". " + reason);
    }
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        const std::string_view view(name);
        if (view.empty() || view.back() == '/') continue;
        m_fileNames.emplace_back(view);
        m_indexes.push_back(static_cast<std::uint64_t>(index));
    }
}

ZipArchive::~ZipArchive() {
    zip_discard(m_archive);
}

std::string ZipArchive::dataEntryName() const {
    std::vector<std::string> data;
    std::vector<std::string> csv;
    for (const std::string& name : m_fileNames) {
        if (isMacMetadata(name)) continue;
        if (endsWithNoCase(name, "_Data.csv")) data.push_back(name);
        if (endsWithNoCase(name, ".csv")) csv.push_back(name);
    }
    const std::vector<std::string>& candidates = data.empty() ? csv : data;
    if (candidates.empty()) throw Exception("The archive holds no CSV file");
    if (candidates.size() > 1)
        throw Exception("The archive holds more than one CSV file to convert: " + joinedNames(candidates));
    return candidates.front();
}

std::optional<std::string> ZipArchive::noteEntryName(const std::string& dataEntryName) const {
    std::vector<std::string> notes;
    for (const std::string& name : m_fileNames)
        if (!isMacMetadata(name) && endsWithNoCase(name, "_Note.txt")) notes.push_back(name);
    if (endsWithNoCase(dataEntryName, "_Data.csv")) {
        const std::string_view stem(dataEntryName.data(), dataEntryName.size() - 9);
        for (const std::string& note : notes)
            if (note.size() == stem.size() + 9 && std::string_view(note).starts_with(stem)) return note;
    }
    if (notes.size() == 1) return notes.front();
    return std::nullopt;
}

std::string ZipArchive::read(const std::string& entryName, std::uint64_t sizeLimit) const {
    // By position, not by libzip's name lookup: two entries may share a name.
    const auto found = std::find(m_fileNames.begin(), m_fileNames.end(), entryName);
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t index =
        found == m_fileNames.end() ? 0 : m_indexes[static_cast<std::size_t>(found - m_fileNames.begin())];
    if (found == m_fileNames.end() || zip_stat_index(m_archive, index, 0, &stat) != 0)
        raiseEntryError(entryName, "cannot be found");
    const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_ENCRYPTION_METHOD;
    if ((stat.valid & wanted) != wanted) raiseEntryError(entryName, "is damaged: its sizes are unknown");
    if (stat.encryption_method != ZIP_EM_NONE)
        raiseEntryError(entryName, "is encrypted; only archives without a password can be read");
    if (stat.size > sizeLimit)
        raiseEntryError(entryName, "is too large: it declares " + std::to_string(stat.size) +
                                       " bytes, the limit is " + std::to_string(sizeLimit) + " bytes");
    // Checked before a byte is inflated, so that a small archive cannot make us fill the memory.
    // size > comp_size * ratio, written so that no product can overflow.
    if (stat.size > 0 && stat.comp_size <= (stat.size - 1) / kMaxCompressionRatio)
        raiseEntryError(entryName, "is compressed more than " + std::to_string(kMaxCompressionRatio) +
                                       ":1; it is refused as a possible zip bomb");

    OpenEntry entry(zip_fopen_index(m_archive, index, 0));
    if (!entry.get()) raiseEntryError(entryName, std::string("cannot be read: ") + zip_strerror(m_archive));

    std::string content;
    try {
        content.resize(static_cast<std::size_t>(stat.size));
    } catch (const std::bad_alloc&) {
        raiseEntryError(entryName,
                        "is too large to be read into memory (" + std::to_string(stat.size) + " bytes)");
    }
    std::size_t filled = 0;
    char probe[kReadChunk];
    for (;;) {
        // Reads into the declared room, then once more to see whether the entry holds more than it said.
        char* target = filled < content.size() ? content.data() + filled : probe;
        const std::size_t room =
            filled < content.size() ? std::min(content.size() - filled, kReadChunk) : sizeof probe;
        const zip_int64_t got = zip_fread(entry.get(), target, room);
        if (got < 0)
            raiseEntryError(entryName, std::string("is damaged: ") +
                                           zip_error_strerror(zip_file_get_error(entry.get())));
        if (got == 0) break;
        if (target == probe)
            raiseEntryError(entryName, "is damaged: it holds more bytes than its header declares");
        filled += static_cast<std::size_t>(got);
    }
    if (filled != content.size())
        raiseEntryError(entryName, "is damaged: it holds fewer bytes than its header declares");
    return content;
}

ZipInput readZipInput(const std::string& path) {
    ZipArchive archive(path);
    ZipInput input;
    input.dataEntryName = archive.dataEntryName();
    input.content = archive.read(input.dataEntryName);
    if (const std::optional<std::string> note = archive.noteEntryName(input.dataEntryName)) {
        // The note only adds the station's details; a note we cannot read leaves them out.
        try {
            input.noteText = archive.read(*note, ZipArchive::kMaxNoteSize);
        } catch (const Exception&) {
            input.noteText.reset();
        }
    }
    return input;
}

} // namespace platform
