#pragma once

// What the POSIX side of System.h shares among its files: SystemPosixPaths.cpp (what a path names),
// SystemPosixFiles.cpp (open files and the files of a folder) and SystemPosixProcess.cpp (the process).

#include "System.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform::os::detail {

// The system would cut a path at its first NUL and open another file than the one named.
inline bool holdsNul(const std::string& path) {
    if (path.find('\0') == std::string::npos) return false;
    errno = EINVAL;
    return true;
}

inline FileStatus statusFrom(const struct stat& info) {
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

inline int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace platform::os::detail
