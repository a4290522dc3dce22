#include "FileSystem.h"

#include "Exceptions.h"
#include "TextEncoding.h"

#include <cerrno>

namespace platform {
namespace {

[[noreturn]] void raiseOpenError(const std::string& path, int errorNumber) {
    throw FileOpenError("Cannot open file \"" + printable(path) + "\". " + os::errorText(errorNumber));
}

} // namespace

bool fileExists(const std::string& path) {
    os::FileStatus status;
    return os::statusOf(path, status) && status.kind != os::FileKind::Directory;
}

std::string replacedFile(const std::string& path) {
    std::string target;
    os::FileStatus info;
    bool exists = false;
    return os::followLinks(path, target, info, exists) == 0 ? target : path;
}

std::string plantedLinkError(const std::string& path) {
    const std::string link = os::untrustedLink(path);
    if (link.empty()) return {};
    std::string error = "Cannot create file \"" + printable(path) + "\". ";
    error += link == path ? "It is a symbolic link"
                          : "It leads through \"" + printable(link) + "\", a symbolic link";
    return error + " that is not yours, in a folder that everyone may write, so it is not followed: remove "
                   "the link, or write the file elsewhere";
}

FileKey fileKeyOf(const std::string& path) {
    os::FileStatus status;
    if (os::statusOf(path, status)) return FileKey::present(status.identity);
    // A link to a file not made yet counts as that file, which is where the output would go: its folder,
    // whatever the spelling, and its name there.
    const std::string target = replacedFile(path);
    const std::string folder(os::folderWithSeparator(target));
    const std::string_view name = std::string_view(target).substr(folder.size());
    if (!name.empty() && name != "." && name != ".." && os::statusOf(folder.empty() ? "." : folder, status) &&
        status.kind == os::FileKind::Directory)
        return {false, status.identity.volume, status.identity.file, os::comparableName(name)};
    return {false, 0, 0, os::comparablePath(target)};
}

std::optional<FileKey> presentFileKeyOf(const std::string& path) {
    os::FileStatus status;
    if (!os::statusOf(path, status) || status.kind == os::FileKind::Directory) return std::nullopt;
    return FileKey::present(status.identity);
}

bool isSameFile(const std::string& first, const std::string& second) {
    const std::optional<FileKey> key = presentFileKeyOf(first);
    return key && key == presentFileKeyOf(second);
}

InputFile::InputFile(const std::string& path) : m_file(os::File::openForReading(path, m_opened)) {
    if (!m_file.isOpen()) raiseOpenError(path, errno);
    const os::FileStatus& status = m_opened;
    // Only a regular file has a known end: a folder holds no text, and a pipe or a device may block
    // or never end (/dev/zero would fill the memory).
    if (status.kind != os::FileKind::Regular)
        raiseOpenError(path, status.kind == os::FileKind::Directory ? EISDIR : EINVAL);
    m_sizeHint = static_cast<std::size_t>(status.size);
}

InputFile::~InputFile() = default;

std::size_t InputFile::read(char* buffer, std::size_t size) {
    const std::int64_t got = m_file.read(buffer, size);
    if (got < 0) {
        const int error = errno;
        throw ReadError("Stream read error: " + os::errorText(error));
    }
    if (got == 0 && size > 0 && !isUnchanged(m_file, m_opened))
        throw ReadError("The file changed while it was being read");
    return static_cast<std::size_t>(got);
}

bool isUnchanged(os::File& file, const os::FileStatus& opened) {
    os::FileStatus now;
    return file.status(now) && now.size == opened.size && now.modified == opened.modified;
}

std::string readWholeFile(const std::string& path) {
    InputFile file(path);
    // One spare byte lets the final read see the end without growing the buffer.
    std::string content;
    content.resize(file.sizeHint() > 0 ? file.sizeHint() + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) content.resize(content.size() * 2);
        const std::size_t got = file.read(content.data() + used, content.size() - used);
        if (got == 0) break;
        used += got;
    }
    content.resize(used);
    return content;
}

std::string pathLengthProblem(const std::string& path) {
    NameLimits limits;
    return limits.problemOf(path);
}

std::string NameLimits::problemOf(const std::string& path) {
    if (path.size() > os::longestPath())
        return "the path is " + std::to_string(path.size()) + " bytes long, and the system takes at most " +
               std::to_string(os::longestPath());
    const std::string folder(os::folderWithSeparator(path));
    const auto [known, fresh] = m_longest.try_emplace(folder, 0);
    // The working folder ("") is one.
    if (fresh)
        known->second =
            os::longestFileName(!folder.empty() && os::isDirectory(folder) ? folder : std::string());
    const std::size_t longest = known->second;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = start;
        while (end < path.size() && !os::isPathSeparator(path[end]))
            ++end;
        if (end - start > longest)
            return "the name " + quotedPrintable(std::string_view(path).substr(start, end - start), 40) +
                   " is " + std::to_string(end - start) + " bytes long, and the file system takes at most " +
                   std::to_string(longest);
        start = end + 1;
    }
    return {};
}

bool isRelativePath(std::string_view path) {
    if (!path.empty() && os::isPathSeparator(path[0])) return false;
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return false;
#endif
    return true;
}

std::string_view fileName(std::string_view path) {
    return path.substr(os::folderWithSeparator(path).size());
}

} // namespace platform
