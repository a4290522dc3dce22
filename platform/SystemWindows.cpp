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
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The errno value for a failure on a path: a name longer than any folder may hold is told as such, not
// as the missing path some versions of the system make of it.
int errnoOn(const std::wstring& path, DWORD code) {
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_INVALID_NAME) {
        constexpr std::size_t kLongestName = 255;
        std::size_t length = 0;
        for (const wchar_t c : path) {
            length = c == L'\\' || c == L'/' ? 0 : length + 1;
            if (length > kLongestName) return ENAMETOOLONG;
        }
    }
    return errnoOf(code);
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
    status.modified =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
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

// Windows' own text for one of its error codes, for the reasons that have no errno value.
std::string windowsErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = length > 0 ? fromWide(std::wstring_view(buffer, length)) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(toWide(utf8));
}

// The path of an open file as the system has it, after every link: "\\?\C:\folder\name" without the
// prefix that marks a long path.
bool finalPathOf(HANDLE handle, std::string& path) {
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) return failed();
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(length + 1);
    }
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        wide = L"\\\\" + wide.substr(8);
    else if (wide.starts_with(L"\\\\?\\"))
        wide = wide.substr(4);
    path = fromWide(wide);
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

int followLinks(const std::string& path, std::string& target, FileStatus& status, bool& exists) {
    std::wstring wide;
    if (!widePath(path, wide)) return EINVAL;
    target = path;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return errnoOf(error);
        exists = false;
        return 0;
    }
    // Opening follows every link; a link's own name is kept only when it leads nowhere.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
            (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND))
            return errnoOf(error);
        exists = false;
        return 0;
    }
    bool known = statusOfHandle(handle, status);
    if (known && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) known = finalPathOf(handle, target);
    const int error = errno;
    CloseHandle(handle);
    if (!known) return error;
    exists = true;
    return 0;
}

std::string untrustedLink(const std::string&) {
    return {};
}

std::string comparablePath(const std::string& path) {
    std::error_code error;
    // Absolute first, as on Linux: a relative path would otherwise stay relative.
    const std::filesystem::path absolute = std::filesystem::absolute(pathOf(path), error);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) canonical = absolute.lexically_normal();
    // File names on Windows ignore case.
    std::wstring text = canonical.wstring();
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return fromWide(text);
}

std::string comparableName(std::string_view name) {
    std::wstring text = toWide(name);
    if (text.empty()) return std::string(name); // not UTF-8: no file has it
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return fromWide(text);
}

bool mayWrite(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
    // Windows marks a file that must not be written as read-only, whoever asks.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool isAppendOnly(const std::string&) {
    return false;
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

std::uint32_t userId() {
    return 0;
}

std::string userNameOf(std::uint32_t) {
    return {};
}

std::uint64_t processId() {
    return GetCurrentProcessId();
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

namespace {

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

bool removeIfAbandoned(const std::string& path, std::uint64_t maker) {
    return maker != processId() && !processIsRunning(maker) && removeFile(path);
}

// Ctrl+C reaches a console program on a thread of its own while the main one goes on writing; a file
// still open there cannot be removed. What a stopped run leaves is removed by the next run instead.
int removeOnTermination(const std::string&) {
    return -1;
}

void forgetOnTermination(int) {}

TerminationDeferred::TerminationDeferred() = default;
TerminationDeferred::~TerminationDeferred() = default;

void endIfTerminationWaits() {}

// Windows has no SIGPIPE: a write to a closed pipe fails as any other.
void ignoreBrokenPipe() {}

std::string programFolder() {
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (length == 0) return {};
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    return std::string(folderWithSeparator(fromWide(wide)));
}

std::string Library::fileName(std::string_view name) {
    return std::string(name) + ".dll";
}

bool Library::load(const std::string& path, std::string& error) {
    std::wstring wide;
    if (!widePath(path, wide)) {
        error = path + ": " + errorText(errno);
        return false;
    }
    const HMODULE module = LoadLibraryW(wide.c_str());
    if (module == nullptr) {
        error = path + ": " + windowsErrorText(GetLastError());
        return false;
    }
    m_handle = module;
    return true;
}

void* Library::symbol(const char* name) const {
    if (m_handle == nullptr) return nullptr;
    // A function's address as data, as the caller casts it back to the function it is.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string fileNameProblem(std::string_view name) {
    for (const char c : name) {
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos ||
            (c > 0 && static_cast<unsigned char>(c) < 0x20))
            return "must not contain a control character or any of < > : \" | ? *, which Windows keeps for "
                   "itself";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "must not end in a dot or a space, which Windows drops";
    // A device's name is one whatever extension follows it: "NUL.csv" is the null device too.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (numbered || std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end())
        return "is the name of a device on Windows";
    return {};
}

std::size_t longestFileName(const std::string&) {
    return 255; // NTFS and FAT's long names, in UTF-16 units; a UTF-8 byte is at most one of them
}

std::size_t longestPath() {
    return 32767; // the wide-character functions, which take a path with its \\?\ prefix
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
    // Names of files are printed as UTF-8, whatever the console's own code page; the console is the
    // user's, so it gets its own back at the end.
    static UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(previous); });
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == nullptr || error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return false;
    // The progress line moves the cursor with escape codes, which a console shows only in this mode.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace platform::os
