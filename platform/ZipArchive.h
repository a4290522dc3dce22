#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Not included here, so that callers do not see libzip.
struct zip;

namespace platform {

// True when the file starts like a zip archive: a local file header (PK 3 4) or, for an archive
// without entries, the end-of-directory record (PK 5 6). Anything that cannot be opened as a regular
// file (missing, a folder, a pipe) is no archive; a pipe is never waited for.
bool isZipFile(const std::string& path);

// One entry of an archive, inflated a chunk at a time as it is read: however much the archive declares,
// only a chunk is held. The bytes are counted as they come, and the reading stops with an Exception at
// the first byte beyond the entry's declared size, the size limit or the compression ratio limit, and
// at an end short of the declared size. At the end, or at damage, an archive whose size or modification
// time is no longer what it was when opened raises ReadError "The archive changed while it was being
// read": the entry may be half of one version and half of another.
class ZipEntryReader final : public ByteSource {
public:
    ZipEntryReader();
    ~ZipEntryReader() override;
    ZipEntryReader(ZipEntryReader&& other) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&& other) noexcept;

    std::size_t read(char* buffer, std::size_t size) override;
    // The size the entry declares.
    std::size_t sizeHint() const override;

    // All that is left, for what is known to be small (a note).
    std::string readAll();

    // As much as each file written from this entry may hold: what the entry itself may inflate to (its
    // size limit, and ZipArchive::kMaxCompressionRatio times its compressed bytes, at least 1 MiB), so
    // that a small archive cannot fill a disk through the outputs either.
    std::uint64_t outputLimit() const;

private:
    friend class ZipArchive;
    struct State;
    explicit ZipEntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// A zip archive opened read-only. Entries are only ever read into memory: their names are never used
// as paths, so nothing in the archive can reach the disk. Every refusal raises platform::Exception with
// a message fit to show as it stands.
class ZipArchive {
public:
    // An entry whose header declares more than this is refused before it is inflated.
    static constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 30; // 1 GiB
    // Declared size over compressed size above this is refused before it is inflated, and so are bytes
    // produced beyond it.
    static constexpr std::uint64_t kMaxCompressionRatio = 1000;
    // The list of entries is read whole before anything else; a downloaded archive's takes a few
    // hundred bytes.
    static constexpr std::uint64_t kMaxDirectorySize = std::uint64_t{16} << 20; // 16 MiB
    // A note is a few kilobytes of text; anything much larger is not the note we know.
    static constexpr std::uint64_t kMaxNoteSize = std::uint64_t{1} << 20; // 1 MiB

    // Raises "Cannot open archive "<path>". <reason>".
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The names of the file entries in archive order; folder entries are left out. Which of them is the
    // data is the download's rule, not the archive's.
    const std::vector<std::string>& fileNames() const { return m_fileNames; }

    // A file entry opened for reading, refused at once when it is encrypted, declares more than
    // sizeLimit bytes, more compressed bytes than the archive holds or packs them more tightly than
    // kMaxCompressionRatio; refused while it is read when it turns out damaged or inflates to other
    // than the size it declares.
    ZipEntryReader open(const std::string& entryName, std::uint64_t sizeLimit = kMaxEntrySize) const;
    // The whole content of a file entry, with open's refusals.
    std::string read(const std::string& entryName, std::uint64_t sizeLimit = kMaxEntrySize) const;

private:
    std::shared_ptr<zip> m_archive;
    // Held open beside libzip's own handle, so that a change of the archive while it is read is seen.
    std::shared_ptr<os::File> m_file;
    os::FileStatus m_opened;
    std::uint64_t m_archiveSize = 0;
    std::vector<std::string> m_fileNames; // of the file entries in archive order, without folders
    std::vector<std::uint64_t> m_indexes; // libzip's index of each file entry
};

} // namespace platform
