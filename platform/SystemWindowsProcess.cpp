#include "SystemWindows.h"

#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

// The process: errno values and texts for Windows' reasons, users, the end of a run, libraries loaded at
// run time, memory advice, the arguments and the console.
namespace platform::os {
namespace {

using detail::failed;
using detail::widePath;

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

} // namespace

namespace detail {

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

bool failed() {
    errno = errnoOf(GetLastError());
    return false;
}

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

} // namespace detail

std::string errorText(int errorNumber) {
    char buffer[256];
    if (strerror_s(buffer, sizeof buffer, errorNumber) != 0) return "Unknown error";
    return buffer;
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
