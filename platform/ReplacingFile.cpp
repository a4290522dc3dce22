#include "ReplacingFile.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;
constexpr int kMaxLinks = 40;      // as many links as the system itself follows
constexpr int kNameAttempts = 100; // hidden names that may already be taken before one is free

ReplaceFaultHook& faultHook() {
    static ReplaceFaultHook hook;
    return hook;
}

// The error number a test wants this step to fail with; 0 to go on.
int injectedFault(ReplaceStep step, const std::string& path) {
    const ReplaceFaultHook& hook = faultHook();
    return hook ? hook(step, path) : 0;
}

// A message is read up to its first NUL, so a NUL in a path is shown as a character it cannot hold.
std::string shown(std::string path) {
    for (char& c : path)
        if (c == '\0') c = '?';
    return path;
}

[[noreturn]] void raiseWriteError(int errorNumber) {
    throw WriteError("Stream write error: " + systemErrorText(errorNumber));
}

std::string_view fileNameOf(std::string_view path) {
    return path.substr(directoryWithSeparator(path).size());
}

// A fresh hidden name beside the target: ".<name>.<six random characters>". The name is cut short so
// that the hidden name fits wherever the target's name fits.
std::string hiddenNameBeside(const std::string& target) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(directoryWithSeparator(target));
    name += '.';
    name += fileNameOf(target).substr(0, 100);
    name += '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % kLetters.size()];
    return name;
}

// Creates a hidden file beside the target that no other file had, with the target's permissions and
// owner when the target exists, else with those a new file gets. Returns the descriptor, or -1 with
// errno set.
int createHiddenFile(const std::string& target, const struct stat* existing, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = hiddenNameBeside(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        if (existing) {
            // Only root may give a file away; anyone else keeps the file as theirs. Changing the owner
            // clears set-id bits, so the mode comes after it.
            if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
                if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
                }
            if (::fchmod(fd, existing->st_mode & 07777) != 0) {
                // A file system without modes (FAT) has none to keep.
            }
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeFully(int fd, std::string_view bytes, int& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing and reports nothing means the device is full.
            error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Follows symbolic links from path the way opening it would, also to a file that does not exist yet.
// Returns 0 or an error number; exists tells whether the file at the end is there.
int followLinks(const std::string& path, std::string& target, struct stat& info, bool& exists) {
    target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return 0;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        // A link that grew since lstat is read once more.
        if (static_cast<std::size_t>(length) == link.size()) continue;
        link.resize(static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : std::string(directoryWithSeparator(target)) + link;
    }
    return ELOOP;
}

// A path that names the same place however it is spelt, through links to folders included.
std::string normalised(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error) canonical = std::filesystem::absolute(path, error).lexically_normal();
    return canonical.string();
}

// The old content of a target, kept under a hidden name beside it until the new pair is in place.
class KeptAside {
public:
    explicit KeptAside(const ReplacingFile& file) : m_target(file.target()) {
        if (linkAside(file.path())) return;
        copyAside(file);
    }
    ~KeptAside() {
        if (!m_name.empty()) ::unlink(m_name.c_str());
    }
    KeptAside(const KeptAside&) = delete;
    KeptAside& operator=(const KeptAside&) = delete;

    // Puts the old content back; false, leaving it under its hidden name, when the system refuses.
    bool restore() {
        const bool restored = ::rename(m_name.c_str(), m_target.c_str()) == 0;
        m_name.clear();
        return restored;
    }
    const std::string& name() const { return m_name; }

private:
    // A second hard link costs nothing, where the file system has them.
    bool linkAside(const std::string& path) {
        if (injectedFault(ReplaceStep::KeepAside, path) != 0) return false;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            m_name = hiddenNameBeside(m_target);
            if (::link(m_target.c_str(), m_name.c_str()) == 0) return true;
            if (errno != EEXIST) break;
        }
        m_name.clear();
        return false;
    }

    void copyAside(const ReplacingFile& file) {
        const std::string content = readWholeFile(m_target);
        struct stat info {};
        const bool known = ::stat(m_target.c_str(), &info) == 0;
        std::string name;
        const int fd = createHiddenFile(m_target, known ? &info : nullptr, name);
        if (fd < 0) {
            const int error = errno;
            throw FileCreateError("Cannot create file \"" + shown(file.path()) + "\". " +
                                  systemErrorText(error));
        }
        int error = 0;
        const bool written = writeFully(fd, content, error);
        if (::close(fd) != 0 && written && errno != EINTR) error = errno;
        if (error != 0) {
            ::unlink(name.c_str());
            raiseWriteError(error);
        }
        m_name = name;
    }

    std::string m_target;
    std::string m_name;
};

} // namespace

std::string replacedFile(const std::string& path) {
    std::string target;
    struct stat info {};
    bool exists = false;
    return followLinks(path, target, info, exists) == 0 ? target : path;
}

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook() = std::move(hook);
}

ReplacingFile::ReplacingFile(const std::string& path) : m_path(path) {
    // The system would cut a path at its first NUL and replace another file than the one named.
    if (path.find('\0') != std::string::npos) raiseCreateError(EINVAL);
    struct stat info {};
    if (const int error = followLinks(path, m_target, info, m_targetExisted); error != 0)
        raiseCreateError(error);
    if (m_targetExisted) {
        if (S_ISDIR(info.st_mode)) raiseCreateError(EISDIR);
        // A pipe or a device cannot be replaced by renaming, and writing into it is no replacement.
        if (!S_ISREG(info.st_mode))
            throw FileCreateError("Cannot create file \"" + shown(path) + "\". It is not a regular file");
        // A file its owner made read-only stays as it is, as it would if it were written in place.
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) raiseCreateError(errno);
    }
    if (const int error = injectedFault(ReplaceStep::Create, m_path); error != 0) raiseCreateError(error);
    m_fd = createHiddenFile(m_target, m_targetExisted ? &info : nullptr, m_temporary);
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        raiseCreateError(error);
    }
    m_buffer.reserve(kWriteChunk);
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::raiseCreateError(int errorNumber) const {
    throw FileCreateError("Cannot create file \"" + shown(m_path) + "\". " + systemErrorText(errorNumber));
}

void ReplacingFile::write(std::string_view bytes) {
    if (m_fd < 0) raiseWriteError(EBADF);
    // A large chunk goes out as it is, without a copy, after whatever the buffer holds.
    if (bytes.size() >= kWriteChunk / 2) {
        flush();
        writeAll(bytes);
        return;
    }
    if (m_buffer.size() + bytes.size() > kWriteChunk) flush();
    m_buffer.append(bytes);
}

void ReplacingFile::flush() {
    writeAll(m_buffer);
    m_buffer.clear();
}

void ReplacingFile::writeAll(std::string_view bytes) {
    if (bytes.empty()) return;
    if (const int error = injectedFault(ReplaceStep::Write, m_path); error != 0) raiseWriteError(error);
    int error = 0;
    if (!writeFully(m_fd, bytes, error)) raiseWriteError(error);
}

void ReplacingFile::finish() {
    if (m_fd < 0) raiseWriteError(EBADF);
    flush();
    const int fd = std::exchange(m_fd, -1);
    const int injected = injectedFault(ReplaceStep::Close, m_path);
    if (::close(fd) != 0 && errno != EINTR) raiseWriteError(errno);
    if (injected != 0) raiseWriteError(injected);
}

void ReplacingFile::commit() {
    if (m_fd >= 0) finish();
    if (m_temporary.empty()) raiseWriteError(EBADF);
    int error = injectedFault(ReplaceStep::Rename, m_path);
    if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) error = errno;
    if (error != 0) {
        discard();
        raiseCreateError(error);
    }
    m_temporary.clear();
}

void ReplacingFile::discard() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_temporary.empty()) ::unlink(std::exchange(m_temporary, {}).c_str());
}

bool ReplacingFile::sameTargetAs(const ReplacingFile& other) const {
    struct stat a {};
    struct stat b {};
    const bool aExists = ::stat(m_target.c_str(), &a) == 0;
    const bool bExists = ::stat(other.m_target.c_str(), &b) == 0;
    if (aExists && bExists) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return aExists == bExists && normalised(m_target) == normalised(other.m_target);
}

void commitPair(ReplacingFile& first, ReplacingFile& second) {
    try {
        if (first.m_fd >= 0) first.finish();
        if (second.m_fd >= 0) second.finish();
        // Renaming both over one file would leave only the second.
        if (first.sameTargetAs(second))
            throw FileCreateError("Cannot create file \"" + shown(second.m_path) + "\". It is the file \"" +
                                  shown(first.m_path) + "\"");
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }

    struct stat info {};
    const bool firstExists = ::stat(first.m_target.c_str(), &info) == 0;
    std::optional<KeptAside> keptAside;
    try {
        if (firstExists) keptAside.emplace(first);
        first.commit();
    } catch (...) {
        second.discard();
        throw;
    }
    // On a failure of the second, the first target goes back to what it was: its old content, or no
    // file. Returns the hidden name the old content stays under when even that fails.
    const auto putFirstBack = [&]() -> std::string {
        if (!keptAside) {
            ::unlink(first.m_target.c_str());
            return {};
        }
        std::string aside = keptAside->name();
        return keptAside->restore() ? std::string{} : aside;
    };
    try {
        second.commit();
    } catch (const Exception& error) {
        const std::string aside = putFirstBack();
        if (aside.empty()) throw;
        throw FileCreateError(std::string(error.what()) + ". The earlier \"" + shown(first.m_path) +
                              "\" is kept as \"" + shown(aside) + "\"");
    } catch (...) {
        putFirstBack();
        throw;
    }
}

} // namespace platform
