#include "System.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform::os {
namespace {

// Windows' reasons as the errno values whose texts say the same, so that messages read as they do on
// Linux. A reason without a match counts as an input/output error.
int errnoOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
        return EBUSY;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_INVALID:
        return EINVAL;
    default:
        return EIO;
    }
}

// Sets errno from the last Windows error; gives false, so that a failing call can end in one line.
bool failed() {
    errno = errnoOf(GetLastError());
    return false;
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t valueOf(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Every other program may read, write, rename or remove a file while we hold it, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool statusOfHandle(HANDLE handle, FileStatus& status) {
    // GetFileType tells a failure only through the last error.
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(handle);
    status = FileStatus{};
    if (type != FILE_TYPE_DISK) {
        // A console, the NUL device, a pipe.
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return failed();
        status.kind = FileKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return failed();
    status.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
    status.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    status.identity = {info.dwVolumeSerialNumber,
                       static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

// A wide path, or false (errno EINVAL) for a path that is not UTF-8 or holds a NUL, which Windows would
// cut short and so open another file than the one named.
bool widePath(const std::string& path, std::wstring& wide) {
    wide = toWide(path);
    if ((wide.empty() && !path.empty()) || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        errno = EINVAL;
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) {
        errno = EINVAL;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::string errorText(int errorNumber) {
    char buffer[256];
    if (strerror_s(buffer, sizeof buffer, errorNumber) != 0) return "Unknown error";
    return buffer;
}

bool statusOf(const std::string& path, FileStatus& status) {
    std::wstring wide;
    if (!widePath(path, wide)) return false;
    // Asking for no access still opens a file another program holds; the backup flag lets a folder open.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed();
    const bool known = statusOfHandle(handle, status);
    const int error = errno;
    CloseHandle(handle);
    errno = error;
    return known;
}

bool isDirectory(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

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

File File::openForReading(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return File();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Windows refuses to open a folder as a file with "access denied"; say what it is instead.
        const DWORD error = GetLastError();
        errno = error == ERROR_ACCESS_DENIED && isDirectory(path) ? EISDIR : errnoOf(error);
        return File();
    }
    return File(valueOf(handle));
}

File File::openForWriting(const std::string& path, Creation creation) {
    std::wstring wide;
    if (!widePath(path, wide)) return File();
    const DWORD disposition = creation == Creation::New ? CREATE_NEW : CREATE_ALWAYS;
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_ACCESS_DENIED && isDirectory(path) ? EISDIR : errnoOf(error);
        return File();
    }
    return File(valueOf(handle));
}

bool File::isOpen() const {
    return m_handle != -1;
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

FileMapping::~FileMapping() {
    unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept : m_start(other.m_start), m_size(other.m_size) {
    other.m_start = nullptr;
    other.m_size = 0;
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        unmap();
        m_start = other.m_start;
        m_size = other.m_size;
        other.m_start = nullptr;
        other.m_size = 0;
    }
    return *this;
}

bool FileMapping::map(const File& file, std::size_t size) {
    unmap();
    // The mapping object is only needed until the view exists; the view keeps the file mapped.
    const HANDLE mapping = CreateFileMappingW(handleOf(file.m_handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return failed();
    void* start = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    const DWORD error = GetLastError();
    CloseHandle(mapping);
    if (start == nullptr) {
        errno = errnoOf(error);
        return false;
    }
    m_start = start;
    m_size = size;
    return true;
}

void FileMapping::unmap() {
    if (m_start != nullptr) UnmapViewOfFile(m_start);
    m_start = nullptr;
    m_size = 0;
}

bool removeFile(const std::string& path) {
    std::wstring wide;
    return widePath(path, wide) && (DeleteFileW(wide.c_str()) || failed());
}

bool replaceFile(const std::string& from, const std::string& to) {
    std::wstring wideFrom;
    std::wstring wideTo;
    if (!widePath(from, wideFrom) || !widePath(to, wideTo)) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) || failed();
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\' || c == ':';
}

std::string_view folderWithSeparator(std::string_view path) {
    // Only the drive's colon separates; any other colon would name a stream of a file, which the
    // system refuses as a path.
    std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos && path.size() >= 2 && path[1] == ':') separator = 1;
    return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

void adviseLargePages(void*, std::size_t) {
    // Windows gives large pages only to programs granted a privilege for them; small pages serve.
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // The narrow arguments are in the code page the program was started with; the wide ones are exact.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(fromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool prepareConsole() {
    // Names of files are printed as UTF-8, whatever the console's own code page.
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == nullptr || error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return false;
    // The progress line moves the cursor with escape codes, which a console shows only in this mode.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace platform::os
