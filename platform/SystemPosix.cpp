#include "System.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif
#ifdef CLOUDCOVER_WITH_ACL
#include <acl/libacl.h>
#include <sys/acl.h>
#endif

namespace platform::os {
namespace {

// The system would cut a path at its first NUL and open another file than the one named.
bool holdsNul(const std::string& path) {
    if (path.find('\0') == std::string::npos) return false;
    errno = EINVAL;
    return true;
}

FileStatus statusFrom(const struct stat& info) {
    FileStatus status;
    status.kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Directory
                                          : FileKind::Other;
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    status.owner = static_cast<std::uint32_t>(info.st_uid);
    status.group = static_cast<std::uint32_t>(info.st_gid);
    return status;
}

constexpr int kMaxLinks = 40; // as many links as the system itself follows

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// What ends a run from outside and can wait for a handler: Ctrl+C, kill, a closed terminal, Ctrl+\\.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The files to remove on those signals. A slot is free (0), being filled (1) or holds a path (2);
// the handler only reads slots that hold one.
constexpr int kTerminationSlots = 160; // a batch's waiting pairs (32, two files each) and more
constexpr std::size_t kPathRoom = 4096;
struct TerminationSlot {
    std::atomic<int> state{0};
    char path[kPathRoom];
};
TerminationSlot g_terminationSlots[kTerminationSlots];
std::atomic<int> g_deferring{0};
std::atomic<int> g_pendingSignal{0};
std::atomic<bool> g_handlerInstalled{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Async-signal-safe: unlink, signal and raise only.
void removeAndEnd(int signalNumber) {
    for (TerminationSlot& slot : g_terminationSlots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    if (g_deferring.load() > 0)
        g_pendingSignal.store(signalNumber);
    else
        removeAndEnd(signalNumber); // the signal, blocked in here, ends the program on return
    errno = savedErrno;
}

void installTerminationHandler() {
    if (g_handlerInstalled.exchange(true)) return;
    // A file that reaches the size limit (ulimit -f) fails its write with EFBIG, which the run reports
    // and cleans up after, instead of ending the program on the spot with its hidden files left.
    struct sigaction sizeLimit {};
    if (::sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);
    for (const int signalNumber : kTerminationSignals) {
        struct sigaction current {};
        // A program that ignores or handles the signal itself keeps it so.
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int blocked : kTerminationSignals)
            sigaddset(&action.sa_mask, blocked);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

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

std::string errorText(int errorNumber) {
    // strerror_r in its GNU form may return a static string instead of filling the buffer.
    char buffer[256];
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text;
}

bool statusOf(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (holdsNul(path) || ::stat(path.c_str(), &info) != 0) return false;
    status = statusFrom(info);
    return true;
}

namespace {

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

std::uint32_t userId() {
    return static_cast<std::uint32_t>(::geteuid());
}

std::string userNameOf(std::uint32_t id) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(static_cast<uid_t>(id), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_name;
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

int removeOnTermination(const std::string& path) {
    if (path.size() >= kPathRoom) return -1;
    installTerminationHandler();
    for (int i = 0; i < kTerminationSlots; ++i) {
        TerminationSlot& slot = g_terminationSlots[i];
        int free = 0;
        if (!slot.state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        return i;
    }
    return -1;
}

void forgetOnTermination(int slot) {
    if (slot >= 0 && slot < kTerminationSlots) g_terminationSlots[slot].state.store(0);
}

TerminationDeferred::TerminationDeferred() {
    g_deferring.fetch_add(1);
}

TerminationDeferred::~TerminationDeferred() {
    if (g_deferring.fetch_sub(1) != 1) return;
    if (const int signalNumber = g_pendingSignal.exchange(0); signalNumber != 0) removeAndEnd(signalNumber);
}

void endIfTerminationWaits() {
    if (const int signalNumber = g_pendingSignal.exchange(0); signalNumber != 0) removeAndEnd(signalNumber);
}

void ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return std::string(folderWithSeparator(path));
}

std::string Library::fileName(std::string_view name) {
    return "lib" + std::string(name) + ".so";
}

bool Library::load(const std::string& path, std::string& error) {
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) return true;
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : path;
    return false;
}

void* Library::symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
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

void adviseLargePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
    if (size < 2 * kLargePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kLargePage - 1);
    // Only advice: where large pages are not to be had, the memory works as before.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool prepareConsole() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform::os
