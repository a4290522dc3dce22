#include "SystemWindows.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <string_view>

// What a path names: its status, its links, how it compares, the limits of names, and paths as wide text.
namespace platform::os {
namespace {

using detail::errnoOf;
using detail::failed;
using detail::kShareAll;
using detail::statusOfHandle;
using detail::widePath;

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

namespace detail {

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

bool widePath(const std::string& path, std::wstring& wide) {
    wide = toWide(path);
    if ((wide.empty() && !path.empty()) || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace detail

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

bool mayReplaceIn(const std::string&, const FileStatus&) {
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

} // namespace platform::os
