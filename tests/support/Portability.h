#pragma once

// What tests need of the system beyond std::filesystem, and the way to skip what cannot apply on
// Windows (named pipes, devices under /dev, Unix permissions, symbolic links where Wine has none).

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// The reason a network file system gives for a full disk when a file is closed. Windows has no errno
// value for it and tells a full disk as such.
#ifdef EDQUOT
inline constexpr int kQuotaExceeded = EDQUOT;
inline constexpr const char* kQuotaExceededText = "Disk quota exceeded";
#else
inline constexpr int kQuotaExceeded = ENOSPC;
inline constexpr const char* kQuotaExceededText = "No space left on device";
#endif

// Makes a named pipe (a FIFO); false where the system has none.
inline bool makeFifo([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// True when the test runs with every permission granted, so that taking one away changes nothing.
inline bool runsAsSuperUser() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

} // namespace testsupport

// Skips the rest of a test that cannot apply on Windows, saying why; CTest shows it as skipped.
#define SKIP_ON_WINDOWS(reason)                                                                              \
    if (testsupport::kOnWindows) GTEST_SKIP() << "Not on Windows: " << reason
