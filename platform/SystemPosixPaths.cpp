#include "SystemPosix.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

// What a path names: its status, its links, how it compares, and the limits of names.
namespace platform::os {
namespace {

using detail::holdsNul;
using detail::statusFrom;

constexpr int kMaxLinks = 40; // as many links as the system itself follows

// What the system itself checks before it follows a link (fs.protected_symlinks): in a folder that
// everyone may write and only owners may delete from (sticky, as /tmp), a link is followed only for its
// maker or the folder's owner, as anyone could have planted it there to make this process write elsewhere.
bool mayFollow(const std::string& link, const struct stat& linkInfo) {
    const std::string folder(folderWithSeparator(link));
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return true;
    if ((info.st_mode & S_ISVTX) == 0 || (info.st_mode & S_IWOTH) == 0) return true;
    return linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == info.st_uid;
}

// The first folder on the way to path that is a link mayFollow refuses; empty when there is none.
std::string untrustedFolderLink(const std::string& path) {
    for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) return {};
        if (S_ISLNK(info.st_mode) && !mayFollow(folder, info)) return folder;
    }
    return {};
}

// followLinks, stopping with refused set and target at the first link that may not be followed, the
// folders on the way included.
int walkLinks(const std::string& path, std::string& target, FileStatus& status, bool& exists, bool& refused) {
    refused = false;
    if (holdsNul(path)) return EINVAL;
    target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (std::string folder = untrustedFolderLink(target); !folder.empty()) {
            target = std::move(folder);
            refused = true;
            return EACCES;
        }
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            status = statusFrom(info);
            return 0;
        }
        if (!mayFollow(target, info)) {
            refused = true;
            return EACCES;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        // A link that grew since lstat is read once more.
        if (static_cast<std::size_t>(length) == link.size()) continue;
        link.resize(static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : std::string(folderWithSeparator(target)) + link;
    }
    return ELOOP;
}

} // namespace

bool statusOf(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (holdsNul(path) || ::stat(path.c_str(), &info) != 0) return false;
    status = statusFrom(info);
    return true;
}

int followLinks(const std::string& path, std::string& target, FileStatus& status, bool& exists) {
    bool refused = false;
    return walkLinks(path, target, status, exists, refused);
}

std::string untrustedLink(const std::string& path) {
    std::string target;
    FileStatus status;
    bool exists = false;
    bool refused = false;
    walkLinks(path, target, status, exists, refused);
    return refused ? target : std::string();
}

std::string comparablePath(const std::string& path) {
    std::error_code error;
    // Absolute first: of a relative path whose first part is not there, weakly_canonical keeps it
    // relative, so "x.csv" and "./x.csv" would differ.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) canonical = absolute.lexically_normal();
    return canonical.string();
}

std::string comparableName(std::string_view name) {
    return std::string(name);
}

bool mayWrite(const std::string& path) {
    return !holdsNul(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool mayReplaceIn(const std::string& folder, const FileStatus& file) {
    struct stat info {};
    if (holdsNul(folder) || ::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return true;
    const ::uid_t me = ::geteuid();
    if ((info.st_mode & S_ISVTX) == 0 || me == 0 || file.owner == me || info.st_uid == me) return true;
    errno = EPERM;
    return false;
}

bool isAppendOnly(const std::string& folder) {
#ifdef __linux__
    const int fd = holdsNul(folder) ? -1
                                    : ::open(folder.empty() ? "." : folder.c_str(),
                                             O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return appendOnly;
#else
    (void)folder;
    return false;
#endif
}

bool isDirectory(const std::string& path) {
    FileStatus status;
    return statusOf(path, status) && status.kind == FileKind::Directory;
}
bool isPathSeparator(char c) {
    return c == '/';
}

std::string fileNameProblem(std::string_view) {
    return {};
}

std::size_t longestFileName(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

std::size_t longestPath() {
    return PATH_MAX - 1; // the system's limit counts the NUL that ends the path
}

std::string_view folderWithSeparator(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

} // namespace platform::os
