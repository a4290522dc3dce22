#include "SystemPosix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif
#ifdef CLOUDCOVER_WITH_ACL
#include <acl/libacl.h>
#include <sys/acl.h>
#endif

// Open files, their flushing and attributes, and naming, renaming and removing the files of a folder.
namespace platform::os {
namespace {

using detail::descriptor;
using detail::holdsNul;
using detail::statusFrom;

constexpr std::string_view kAccessListAttribute = "system.posix_acl_access";

// The old file's access control list, when it has more than its permission bits say.
void copyAccessList(const std::string& path, int fd, std::vector<std::string>& lost) {
#ifdef CLOUDCOVER_WITH_ACL
    if (::acl_extended_file(path.c_str()) <= 0) return;
    const acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr || ::acl_set_fd(fd, list) != 0)
        lost.push_back("the access control list (" + errorText(errno) + ")");
    if (list != nullptr) ::acl_free(list);
#else
    (void)path;
    (void)fd;
    (void)lost;
#endif
}

// Every extended attribute but the access list, which has its own step; a security label the
// system gives every new file is kept too where this process may.
void copyExtendedAttributes(const std::string& path, int fd, std::vector<std::string>& lost) {
#ifdef __linux__
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
    if (listed < 0) {
        lost.push_back("the extended attributes (" + errorText(errno) + ")");
        return;
    }
    names.resize(static_cast<std::size_t>(listed));
    for (std::size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        if (name.empty() || name == kAccessListAttribute) continue;
        const ssize_t length = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        std::string value(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
        const ssize_t got =
            length < 0 ? -1 : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
            // The label the system gave the new file stands in for one we may not set.
            if (name.starts_with("security.") && errno == EPERM) continue;
            lost.push_back("the extended attribute " + name + " (" + errorText(errno) + ")");
        }
    }
#else
    (void)path;
    (void)fd;
    (void)lost;
#endif
}

} // namespace

File::~File() {
    if (isOpen()) ::close(descriptor(m_handle));
}

File::File(File&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(descriptor(m_handle));
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

File File::openForReading(const std::string& path) {
    FileStatus status;
    return openForReading(path, status);
}

File File::openForReading(const std::string& path, FileStatus& status) {
    if (holdsNul(path)) return File();
    // Not blocking, so that a pipe without a writer cannot hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return File();
    File file(fd);
    if (!file.status(status)) return File();
    if (status.kind == FileKind::Directory) {
        errno = EISDIR;
        return File();
    }
    return file;
}

File File::openForWriting(const std::string& path, Creation creation, std::uint32_t mode) {
    if (holdsNul(path)) return File();
    // Opened without blocking, so that a pipe nobody reads fails at once; the writes then block as usual.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW |
                      (creation == Creation::New ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode & 0777));
    if (fd < 0) return File();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd);
}

File File::openForLocking(const std::string& path) {
    if (holdsNul(path)) return File();
    // flock needs no write access: another user's lock file can be locked but never written through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            fd =
                ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd >= 0) return File(fd);
        if (errno != EEXIST) break;
    }
    return File();
}

File File::openPlanted(const std::string& path) {
    if (holdsNul(path)) return File();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    return fd < 0 ? File() : File(fd);
}

File File::holdInUse(const std::string& path) {
    if (holdsNul(path)) return File();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return File();
    File file(fd);
    // flock, not a POSIX lock: that one would go with any other descriptor of the file this process
    // closes. Network file systems carry it to the server.
    return file.tryLock() ? std::move(file) : File();
}

File File::holdOnly(const std::string& path) {
#ifdef O_PATH
    if (holdsNul(path)) return File();
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    return fd < 0 ? File() : File(fd);
#else
    (void)path;
    errno = ENOSYS;
    return File();
#endif
}

bool File::isOpen() const {
    return m_handle >= 0;
}

bool File::syncData() {
    if (::fdatasync(descriptor(m_handle)) == 0) return true;
    return errno == EINVAL || errno == EROFS;
}

namespace {

// Flushes an open descriptor with flush and closes it; a file system that cannot flush counts as done.
bool syncAndClose(int fd, int (*flush)(int)) {
    if (fd < 0) return false;
    const bool synced = flush(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// A file opened again by its path only to flush it: never through a link, never waiting on a pipe.
int openToFlush(const std::string& path) {
    return holdsNul(path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

int openFolder(const std::string& folder) {
    return holdsNul(folder)
               ? -1
               : ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
}

} // namespace

bool syncFile(const std::string& path) {
    return syncAndClose(openToFlush(path), ::fdatasync);
}

bool writeOutFile(const std::string& path) {
#ifdef __linux__
    return syncAndClose(openToFlush(path), [](int fd) {
        return ::sync_file_range(
            fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    });
#else
    (void)path;
    errno = ENOSYS;
    return false;
#endif
}

bool flushesFileSystemAtOnce() {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

bool syncFileSystem(const std::string& folder) {
#ifdef __linux__
    return syncAndClose(openFolder(folder), ::syncfs);
#else
    (void)folder;
    errno = ENOSYS;
    return false;
#endif
}

bool syncFolder(const std::string& folder) {
    return syncAndClose(openFolder(folder), ::fsync);
}

void File::startFlush() {
#ifdef __linux__
    ::sync_file_range(descriptor(m_handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool File::lock() {
    for (;;) {
        if (::flock(descriptor(m_handle), LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool File::tryLock() {
    for (;;) {
        if (::flock(descriptor(m_handle), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::uint64_t File::lockHolder() const {
    struct stat info {};
    if (::fstat(descriptor(m_handle), &info) != 0) return 0;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    std::uint64_t holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        long long process = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::strstr(line, "->") != nullptr ||
            std::sscanf(line, "%*d: %*s %*s %*s %lld %x:%x:%llu", &process, &major, &minor, &inode) != 4)
            continue;
        if (process > 0 && major == ::major(info.st_dev) && minor == ::minor(info.st_dev) &&
            inode == static_cast<unsigned long long>(info.st_ino))
            holder = static_cast<std::uint64_t>(process);
    }
    std::fclose(locks);
    return holder;
}

bool File::status(FileStatus& status) const {
    struct stat info {};
    if (::fstat(descriptor(m_handle), &info) != 0) return false;
    status = statusFrom(info);
    return true;
}

std::int64_t File::read(char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor(m_handle), into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t File::readAt(char* into, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(descriptor(m_handle), into, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::int64_t File::write(const char* from, std::size_t size) {
    for (;;) {
        const ssize_t put = ::write(descriptor(m_handle), from, size);
        if (put >= 0 || errno != EINTR) return put;
    }
}

bool File::close() {
    const int fd = descriptor(m_handle);
    m_handle = -1;
    // After EINTR the descriptor is gone on Linux and nothing was lost.
    return ::close(fd) == 0 || errno == EINTR;
}

std::vector<std::string> File::takeAttributesOf(const std::string& path, const FileStatus& of) {
    const int fd = descriptor(m_handle);
    std::vector<std::string> lost;
    const auto lose = [&lost](const char* what) {
        lost.push_back(std::string(what) + " (" + errorText(errno) + ")");
    };
    // Only root may give a file away; anyone else keeps at least the group where they belong to it.
    // Changing the owner clears set-id bits, so the mode comes after it.
    FileStatus made;
    if (status(made) && (made.owner != of.owner || made.group != of.group) &&
        ::fchown(fd, of.owner, of.group) != 0) {
        if (made.owner != of.owner) lost.push_back("the owner");
        if (made.group != of.group && ::fchown(fd, static_cast<uid_t>(-1), of.group) != 0) lose("the group");
    }
    // A file system without modes (FAT) has none to keep.
    if (::fchmod(fd, of.mode) != 0 && errno != EPERM && errno != ENOTSUP) lose("the permissions");
    copyAccessList(path, fd, lost);
    copyExtendedAttributes(path, fd, lost);
    return lost;
}

bool removeFile(const std::string& path) {
    return !holdsNul(path) && ::unlink(path.c_str()) == 0;
}

bool spaceOn(const std::string& folder, std::uint64_t& available, std::uint64_t& total) {
    struct statvfs info {};
    if (holdsNul(folder) || ::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
    available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

bool removeIfAbandoned(const std::string& path, std::uint64_t) {
    // Removed while the lock is held, so that no run can take it up in between.
    const File held = File::holdInUse(path);
    return held.isOpen() && removeFile(path);
}

bool replaceFile(const std::string& from, const std::string& to) {
    return !holdsNul(from) && !holdsNul(to) && std::rename(from.c_str(), to.c_str()) == 0;
}

bool hardLink(const std::string& existing, const std::string& newName) {
    return !holdsNul(existing) && !holdsNul(newName) && ::link(existing.c_str(), newName.c_str()) == 0;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (holdsNul(folder)) return names;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

} // namespace platform::os
