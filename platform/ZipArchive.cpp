#include "ZipArchive.h"

#include "Exceptions.h"
#include "System.h"
#include "TextEncoding.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 1 << 16;

std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The size of the archive's list of entries as its end record declares it, read before libzip reads
// the list whole; 0 when no end record is found (libzip then says what is wrong).
std::uint64_t declaredDirectorySize(os::File& file, std::uint64_t fileSize) {
    constexpr std::size_t kEndRecord = 22;
    constexpr std::size_t kLongestComment = 65535;
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndRecord + kLongestComment));
    std::string tail(tailSize, '\0');
    std::size_t got = 0;
    while (got < tailSize) {
        const std::int64_t n = file.readAt(tail.data() + got, tailSize - got, fileSize - tailSize + got);
        if (n <= 0) return 0;
        got += static_cast<std::size_t>(n);
    }
    const std::size_t end = tail.rfind(std::string_view("PK\x05\x06", 4));
    if (end == std::string::npos || tailSize - end < kEndRecord) return 0;
    const std::uint64_t size = littleEndian(tail, end + 12, 4);
    if (size != 0xFFFFFFFF) return size;
    // A zip64 archive: the locator just before the end record gives where its own end record is.
    constexpr std::size_t kLocator = 20;
    if (end < kLocator || tail.compare(end - kLocator, 4, "PK\x06\x07", 4) != 0) return size;
    const std::uint64_t recordAt = littleEndian(tail, end - kLocator + 8, 8);
    std::array<char, 56> record{};
    if (recordAt > fileSize ||
        file.readAt(record.data(), record.size(), recordAt) != static_cast<std::int64_t>(record.size()) ||
        std::string_view(record.data(), 4) != std::string_view("PK\x06\x06", 4))
        return size;
    return littleEndian(std::string_view(record.data(), record.size()), 40, 8);
}

// The archive as libzip reads it: from the file already opened and checked, never again by its path,
// which may lead to another file (or a pipe) by now.
struct OpenedFile {
    std::shared_ptr<os::File> file;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    zip_error_t error{};
};

zip_int64_t readOpenedFile(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<OpenedFile*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::uint64_t left = source->size > source->offset ? source->size - source->offset : 0;
        const std::int64_t got = source->file->readAt(static_cast<char*>(data),
                                                      std::min<std::uint64_t>(length, left), source->offset);
        if (got < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, errno);
            return -1;
        }
        source->offset += static_cast<std::uint64_t>(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* status = static_cast<zip_stat_t*>(data);
        zip_stat_init(status);
        status->size = source->size;
        status->valid |= ZIP_STAT_SIZE;
        return sizeof(*status);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(source->offset, source->size, data, length, &source->error);
        if (to < 0) return -1;
        source->offset = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(source->offset);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip* openArchive(const std::shared_ptr<os::File>& file, std::uint64_t size, int& errorCode) {
    auto* state = new OpenedFile{file, size};
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(readOpenedFile, state, &error);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        if (source) zip_source_free(source);
        errorCode = zip_error_code_zip(&error);
    }
    zip_error_fini(&error);
    return archive;
}

[[noreturn]] void raiseEntryError(const std::string& entryName, const std::string& reason) {
    // Entry names come from whoever made the archive, and one may be 65,535 bytes long.
    throw Exception("The archive entry " + quotedPrintable(entryName) + " " + reason);
}

} // namespace

struct ZipEntryReader::State {
    std::shared_ptr<zip> archive; // kept open while the entry is read
    std::shared_ptr<os::File> archiveFile;
    os::FileStatus opened;
    zip_file_t* file = nullptr;
    std::string name;
    std::uint64_t declared = 0;
    std::uint64_t compressed = 0;
    std::uint64_t sizeLimit = 0;
    std::uint64_t produced = 0;
    bool ended = false;

    ~State() {
        if (file) zip_fclose(file);
    }
};

ZipEntryReader::ZipEntryReader() = default;
ZipEntryReader::~ZipEntryReader() = default;
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept = default;
ZipEntryReader::ZipEntryReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}

std::size_t ZipEntryReader::sizeHint() const {
    return m_state ? static_cast<std::size_t>(m_state->declared) : 0;
}

std::uint64_t ZipEntryReader::outputLimit() const {
    constexpr std::uint64_t kLeast = std::uint64_t{1} << 20;
    if (!m_state) return kLeast;
    const std::uint64_t byRatio = m_state->compressed * ZipArchive::kMaxCompressionRatio;
    return std::max(kLeast, std::min(m_state->sizeLimit, byRatio));
}

std::size_t ZipEntryReader::read(char* buffer, std::size_t size) {
    if (!m_state || m_state->ended || size == 0) return 0;
    State& state = *m_state;
    const zip_int64_t got = zip_fread(state.file, buffer, size);
    // Damage may be no more than a write or a truncation going on while we read.
    if (got <= 0 && state.archiveFile && !isUnchanged(*state.archiveFile, state.opened))
        throw ReadError("The archive changed while it was being read");
    if (got < 0)
        raiseEntryError(state.name,
                        std::string("is damaged: ") + zip_error_strerror(zip_file_get_error(state.file)));
    if (got == 0) {
        state.ended = true;
        if (state.produced != state.declared)
            raiseEntryError(state.name, "is damaged: it holds fewer bytes than its header declares");
        return 0;
    }
    // Counted on the bytes actually produced, whatever the headers say.
    state.produced += static_cast<std::uint64_t>(got);
    if (state.produced > state.sizeLimit)
        raiseEntryError(state.name,
                        "is too large: it holds more than " + std::to_string(state.sizeLimit) + " bytes");
    if (state.produced > state.compressed * ZipArchive::kMaxCompressionRatio)
        raiseEntryError(state.name, "is compressed more than " +
                                        std::to_string(ZipArchive::kMaxCompressionRatio) +
                                        ":1; it is refused as a possible zip bomb");
    if (state.produced > state.declared)
        raiseEntryError(state.name, "is damaged: it holds more bytes than its header declares");
    return static_cast<std::size_t>(got);
}

std::string ZipEntryReader::readAll() {
    std::string content;
    // Grown by what arrives, never sized by what the header says.
    for (;;) {
        const std::size_t used = content.size();
        content.resize(used + kReadChunk);
        const std::size_t got = read(content.data() + used, kReadChunk);
        content.resize(used + got);
        if (got == 0) return content;
    }
}

ZipArchive::ZipArchive(const std::string& path) {
    int errorCode = 0;
    const auto refuse = [&](const std::string& reason) {
        throw Exception("Cannot open archive \"" + printable(path) + "\". " + reason);
    };
    if (path.find('\0') != std::string::npos) {
        errorCode = ZIP_ER_NOENT;
    } else {
        os::FileStatus& status = m_opened;
        auto file = std::make_shared<os::File>(os::File::openForReading(path, status));
        if (!file->isOpen()) {
            errorCode = errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
        } else if (status.kind != os::FileKind::Regular) {
            // A pipe has no end to read the list of entries from.
            refuse(os::errorText(EINVAL));
        } else {
            m_file = file;
            m_archiveSize = status.size;
            // libzip reads the whole list into memory, and each entry's record again: a list of
            // millions of entries or of very long names would fill it.
            const std::uint64_t directory = declaredDirectorySize(*file, status.size);
            if (directory > kMaxDirectorySize)
                refuse("Its list of entries takes " + std::to_string(directory) + " bytes, the limit is " +
                       std::to_string(kMaxDirectorySize) + " bytes");
            if (zip* archive = openArchive(file, status.size, errorCode))
                m_archive.reset(archive, zip_discard);
        }
    }
    if (!m_archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        refuse(reason);
    }
    const zip_int64_t count = zip_get_num_entries(m_archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(m_archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        const std::string_view view(name);
        if (view.empty() || view.back() == '/') continue;
        m_fileNames.emplace_back(view);
        m_indexes.push_back(static_cast<std::uint64_t>(index));
    }
}

ZipArchive::~ZipArchive() = default;

ZipEntryReader ZipArchive::open(const std::string& entryName, std::uint64_t sizeLimit) const {
    // By position, not by libzip's name lookup: two entries may share a name.
    const auto found = std::find(m_fileNames.begin(), m_fileNames.end(), entryName);
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t index =
        found == m_fileNames.end() ? 0 : m_indexes[static_cast<std::size_t>(found - m_fileNames.begin())];
    if (found == m_fileNames.end() || zip_stat_index(m_archive.get(), index, 0, &stat) != 0)
        raiseEntryError(entryName, "cannot be found");
    const zip_uint64_t wanted = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_ENCRYPTION_METHOD;
    if ((stat.valid & wanted) != wanted) raiseEntryError(entryName, "is damaged: its sizes are unknown");
    if (stat.encryption_method != ZIP_EM_NONE)
        raiseEntryError(entryName, "is encrypted; only archives without a password can be read");
    // Checked before a byte is inflated, so that a small archive cannot make us work for long.
    if (stat.comp_size > m_archiveSize)
        raiseEntryError(entryName, "is damaged: it declares " + std::to_string(stat.comp_size) +
                                       " compressed bytes, the whole archive holds " +
                                       std::to_string(m_archiveSize));
    if (stat.size > sizeLimit)
        raiseEntryError(entryName, "is too large: it declares " + std::to_string(stat.size) +
                                       " bytes, the limit is " + std::to_string(sizeLimit) + " bytes");
    // size > comp_size * ratio, written so that no product can overflow.
    if (stat.size > 0 && stat.comp_size <= (stat.size - 1) / kMaxCompressionRatio)
        raiseEntryError(entryName, "is compressed more than " + std::to_string(kMaxCompressionRatio) +
                                       ":1; it is refused as a possible zip bomb");

    auto state = std::make_unique<ZipEntryReader::State>();
    state->file = zip_fopen_index(m_archive.get(), index, 0);
    if (!state->file)
        raiseEntryError(entryName, std::string("cannot be read: ") + zip_strerror(m_archive.get()));
    state->archive = m_archive;
    state->archiveFile = m_file;
    state->opened = m_opened;
    state->name = entryName;
    state->declared = stat.size;
    state->compressed = stat.comp_size;
    state->sizeLimit = sizeLimit;
    return ZipEntryReader(std::move(state));
}

std::string ZipArchive::read(const std::string& entryName, std::uint64_t sizeLimit) const {
    return open(entryName, sizeLimit).readAll();
}

} // namespace platform
