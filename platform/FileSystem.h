#pragma once

#include "System.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// True only for an existing path that is not a directory; symbolic links are followed, so a
// dangling link is false.
bool fileExists(const std::string& path);

// The file a path leads to through symbolic links, whether it exists yet or not: the file that a
// ReplacingFile for the path replaces. The path itself when its links cannot be followed (a loop).
std::string replacedFile(const std::string& path);

// Why the file at path is not written through a link that another user planted (see os::untrustedLink):
// "Cannot create file "<path>". It is a symbolic link ..." and what to do; empty when nothing is planted.
std::string plantedLinkError(const std::string& path);

// What makes two paths one file to write: the file itself where it exists (through links, whatever the
// spelling), else the place its links lead to with its spelling normalised, where writing would create
// it. Equal keys are one file; ordered, so that a plan can look its files up.
struct FileKey {
    bool exists = false;
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::string path; // only for a file not made yet
    auto operator<=>(const FileKey&) const = default;

    // The key of a file that is there, by its identity.
    static FileKey present(const os::FileIdentity& identity) {
        return {true, identity.volume, identity.file, {}};
    }
};
FileKey fileKeyOf(const std::string& path);
// The key of what fileExists finds at path (a file there that is no folder); none when it finds nothing.
std::optional<FileKey> presentFileKeyOf(const std::string& path);

// True when both paths name one existing file that is no folder (the same file of the same volume,
// through links).
bool isSameFile(const std::string& first, const std::string& second);

// Bytes read a piece at a time, from a file or from an archive's entry. A failure is raised as a
// platform::Exception.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes; 0 only at the end.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // How many bytes there are to read, only a hint: 0 when unknown.
    virtual std::size_t sizeHint() const = 0;
};

// A regular file open for reading. Raises FileOpenError "Cannot open file "<path>". <reason>" when it
// cannot be opened or is no regular file (a folder, a pipe, a device), and ReadError "Stream read
// error: <reason>" when reading fails half-way.
class InputFile final : public ByteSource {
public:
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to size bytes; 0 only at the end of the file. At the end, raises ReadError "The file changed
    // while it was being read" when its size or modification time is no longer what it was when opened:
    // what was read may be half of one version and half of another.
    std::size_t read(char* buffer, std::size_t size) override;
    // The size the system reports, only a hint: files under /proc report none, and a file may grow.
    std::size_t sizeHint() const override { return m_sizeHint; }

private:
    os::FileStatus m_opened; // before the file, which fills it as it opens
    os::File m_file;
    std::size_t m_sizeHint = 0;
};

// True while the open file has the size and modification time it had when opened, as status.
bool isUnchanged(os::File& file, const os::FileStatus& opened);

// The whole content of a regular file, with InputFile's errors.
std::string readWholeFile(const std::string& path);

// Why the file system could not hold a file at path: a name in it, or the whole path, longer than the
// system takes. Empty when neither is.
std::string pathLengthProblem(const std::string& path);

// The same for the many paths of one call, each folder's longest name asked of its file system once.
class NameLimits {
public:
    std::string problemOf(const std::string& path);

private:
    std::map<std::string, std::size_t> m_longest;
};

// True for a path taken from the working folder: not from the root, and on Windows without a drive.
bool isRelativePath(std::string_view path);

// The part of a path after its last separator: the file's own name.
std::string_view fileName(std::string_view path);

} // namespace platform
