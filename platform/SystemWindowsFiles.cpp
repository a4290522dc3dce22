#include "SystemWindows.h"

#include <cerrno>
#include <string_view>
#include <vector>

// Open files, their flushing, and naming, renaming and removing the files of a folder.
namespace platform::os {
namespace {

using detail::errnoOn;
using detail::failed;
using detail::handleOf;
using detail::kShareAll;
using detail::statusOfHandle;
using detail::valueOf;
using detail::widePath;

// True when a process with this number is running (or may be: one we may not look at counts).
bool processIsRunning(std::uint64_t id) {
    if (id == 0 || id > MAXDWORD) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // One we may not look at is there all the same.
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

} // namespace

File::~File() {
    if (isOpen()) CloseHandle(handleOf(m_handle));
}

File::File(File&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) CloseHandle(handleOf(m_handle));
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

File File::openForReading(const std::string& path, FileStatus& status) {
    File file = openForReading(path);
    if (file.isOpen() && !file.status(status)) return File();
    return file;
}

File File::openForReading(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return File();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Windows refuses to open a folder as a file with "access denied"; say what it is instead.
        const DWORD error = GetLastError();
        errno = error == ERROR_ACCESS_DENIED && isDirectory(path) ? EISDIR : errnoOn(wide, error);
        return File();
    }
    return File(valueOf(handle));
}

File File::openForWriting(const std::string& path, Creation creation, std::uint32_t) {
    std::wstring wide;
    if (!widePath(path, wide)) return File();
    const DWORD disposition = creation == Creation::New ? CREATE_NEW : CREATE_ALWAYS;
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_ACCESS_DENIED && isDirectory(path) ? EISDIR : errnoOn(wide, error);
        return File();
    }
    return File(valueOf(handle));
}

File File::openForLocking(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return File();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOn(wide, GetLastError());
        return File();
    }
    return File(valueOf(handle));
}

File File::openPlanted(const std::string& path) {
    // Windows follows no link it was not asked to, and a pipe here is no file of a folder.
    return openForReading(path);
}

File File::holdInUse(const std::string&) {
    errno = ENOSYS;
    return File();
}

File File::holdOnly(const std::string&) {
    errno = ENOSYS;
    return File();
}

bool File::isOpen() const {
    return m_handle != -1;
}

bool File::syncData() {
    return FlushFileBuffers(handleOf(m_handle)) || failed();
}

// Windows has no such call; FlushFileBuffers waits for each file.
void File::startFlush() {}

bool File::lock() {
    // Waits, as flock does on Linux; the lock goes with the handle.
    OVERLAPPED whole{};
    return LockFileEx(handleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) || failed();
}

bool File::tryLock() {
    OVERLAPPED whole{};
    if (LockFileEx(handleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return failed();
    errno = EWOULDBLOCK;
    return false;
}

// Windows does not tell who holds a lock.
std::uint64_t File::lockHolder() const {
    return 0;
}

bool File::status(FileStatus& status) const {
    return statusOfHandle(handleOf(m_handle), status);
}

std::int64_t File::read(char* into, std::size_t size) {
    // ReadFile takes at most 4 GiB less one byte at a time; the caller reads on until the end.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), into, wanted, &got, nullptr)) {
        // A pipe whose writer has gone has simply ended.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        failed();
        return -1;
    }
    return got;
}

std::int64_t File::readAt(char* into, std::size_t size, std::uint64_t offset) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), into, wanted, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        failed();
        return -1;
    }
    return got;
}

std::int64_t File::write(const char* from, std::size_t size) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(handleOf(m_handle), from, wanted, &put, nullptr)) {
        failed();
        return -1;
    }
    return put;
}

bool File::close() {
    const HANDLE handle = handleOf(m_handle);
    m_handle = -1;
    return CloseHandle(handle) || failed();
}

std::vector<std::string> File::takeAttributesOf(const std::string&, const FileStatus&) {
    // A new file in a folder takes the folder's access rules, as the one it replaces did.
    return {};
}

bool syncFile(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return false;
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOn(wide, GetLastError());
        return false;
    }
    const bool synced = FlushFileBuffers(handle) || failed();
    CloseHandle(handle);
    return synced;
}

bool writeOutFile(const std::string&) {
    errno = ENOSYS;
    return false;
}

bool flushesFileSystemAtOnce() {
    return false;
}

bool syncFileSystem(const std::string&) {
    errno = ENOSYS;
    return false;
}

// Windows has no flush of a folder's names: NTFS keeps them in its own journal.
bool syncFolder(const std::string&) {
    return true;
}

bool removeFile(const std::string& path) {
    std::wstring wide;
    return widePath(path, wide) && (DeleteFileW(wide.c_str()) || failed());
}

bool replaceFile(const std::string& from, const std::string& to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!widePath(from, wideFrom) || !widePath(to, wideTo)) return false;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = errnoOn(wideTo, GetLastError());
    return false;
}

bool hardLink(const std::string& existing, const std::string& newName) {
    std::wstring wideExisting;
    std::wstring wideNew;
    if (!widePath(existing, wideExisting) || !widePath(newName, wideNew)) return false;
    return CreateHardLinkW(wideNew.c_str(), wideExisting.c_str(), nullptr) || failed();
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::wstring pattern;
    if (!widePath(folder, pattern)) return names;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.push_back(fromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool spaceOn(const std::string& folder, std::uint64_t& available, std::uint64_t& total) {
    std::wstring wide;
    if (!widePath(folder.empty() ? std::string(".") : folder, wide)) return false;
    ULARGE_INTEGER free{};
    ULARGE_INTEGER size{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &free, &size, nullptr)) return failed();
    available = free.QuadPart;
    total = size.QuadPart;
    return true;
}

bool removeIfAbandoned(const std::string& path, std::uint64_t maker) {
    return maker != processId() && !processIsRunning(maker) && removeFile(path);
}

} // namespace platform::os
