#include "FileSystem.h"

#include "Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

[[noreturn]] void raiseWriteError(int errorNumber) {
    throw WriteError("Stream write error: " + systemErrorText(errorNumber));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// The system would cut a path at its first NUL and open another file than the one named.
bool holdsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// A message is read up to its first NUL, so a NUL in a path is shown as a character it cannot hold.
std::string shown(std::string path) {
    for (char& c : path)
        if (c == '\0') c = '?';
    return path;
}

[[noreturn]] void raiseOpenError(const std::string& path, int errorNumber) {
    throw FileOpenError("Cannot open file \"" + shown(path) + "\". " + systemErrorText(errorNumber));
}

} // namespace

bool fileExists(const std::string& path) {
    struct stat info {};
    return !holdsNul(path) && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool isSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

namespace {

// Not blocking, so that a pipe without a writer cannot hold the open; it is refused below.
int openForReading(const std::string& path, std::size_t& sizeHint) {
    if (holdsNul(path)) raiseOpenError(path, EINVAL);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) raiseOpenError(path, errno);
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) raiseOpenError(path, errno);
    // Only a regular file has a known end: a folder holds no text, and a pipe or a device may block
    // or never end (/dev/zero would fill the memory).
    if (!S_ISREG(info.st_mode)) raiseOpenError(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    sizeHint = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    return file.release();
}

} // namespace

InputFile::InputFile(const std::string& path) : m_sizeHint(0), m_fd(openForReading(path, m_sizeHint)) {}

InputFile::~InputFile() {
    ::close(m_fd);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        const int error = errno;
        throw ReadError("Stream read error: " + systemErrorText(error));
    }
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

namespace {

// Opens without blocking, so that a pipe nobody reads fails at once instead of holding the run; the
// writes then block as usual.
int openForWriting(const std::string& path) {
    if (holdsNul(path)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

OutputFile::OutputFile(const std::string& path) : m_fd(openForWriting(path)) {
    if (m_fd < 0) {
        const int error = errno;
        throw FileCreateError("Cannot create file \"" + shown(path) + "\". " + systemErrorText(error));
    }
    m_buffer.reserve(kWriteChunk);
}

OutputFile::~OutputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void OutputFile::write(std::string_view bytes) {
    // A large chunk goes out as it is, without a copy, after whatever the buffer holds.
    if (bytes.size() >= kWriteChunk / 2) {
        flush();
        writeAll(bytes);
        return;
    }
    if (m_buffer.size() + bytes.size() > kWriteChunk) flush();
    m_buffer.append(bytes);
}

void OutputFile::flush() {
    writeAll(m_buffer);
    m_buffer.clear();
}

void OutputFile::writeAll(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            raiseWriteError(errno);
        }
        // A write that takes nothing and reports nothing means the device is full.
        if (put == 0) raiseWriteError(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

void OutputFile::close() {
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) raiseWriteError(errno);
}

std::string_view directoryWithSeparator(std::string_view path) {
    const std::size_t separator = path.rfind('/');
    return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

} // namespace platform
