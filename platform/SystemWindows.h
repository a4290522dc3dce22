#pragma once

// What the Windows side of System.h shares among its files: SystemWindowsPaths.cpp (what a path names),
// SystemWindowsFiles.cpp (open files and the files of a folder) and SystemWindowsProcess.cpp (the process
// and the errno values of Windows' reasons).

#include "System.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace platform::os::detail {

// Windows' reasons as the errno values whose texts say the same, so that messages read as they do on
// Linux. A reason without a match counts as an input/output error.
int errnoOf(DWORD code);

// Sets errno from the last Windows error; gives false, so that a failing call can end in one line.
bool failed();

// The errno value for a failure on a path: a name longer than any folder may hold is told as such, not
// as the missing path some versions of the system make of it.
int errnoOn(const std::wstring& path, DWORD code);

inline HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

inline std::intptr_t valueOf(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Every other program may read, write, rename or remove a file while we hold it, as on Linux.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The status of an open handle: a file or folder on a disk, or Other (a console, the NUL device, a pipe).
bool statusOfHandle(HANDLE handle, FileStatus& status);

// A wide path, or false (errno EINVAL) for a path that is not UTF-8 or holds a NUL, which Windows would
// cut short and so open another file than the one named.
bool widePath(const std::string& path, std::wstring& wide);

} // namespace platform::os::detail
