#include "platform/FileSystem.h"
#include "TestFiles.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(FileSystem, FileExistsOnlyForFilesThroughLinks) {
    TempDir dir;
    testsupport::writeFile(dir.file("data.csv"), "x");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "data.csv", dir.path() / "live");
    fs::create_symlink(dir.path() / "missing.csv", dir.path() / "dangling");
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "folderlink");
    struct Row {
        const char* name;
        bool exists;
    };
    const Row rows[] = {
        {"data.csv", true},    {"folder", false}, {"missing.csv", false}, {"live", true}, {"dangling", false},
        {"folderlink", false}, {"", false}, // the folder itself
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::FileExists(dir.file(row.name)), row.exists);
    }
}

TEST(FileSystem, DirectoryWithSeparatorKeepsTheLastSeparator) {
    EXPECT_EQ(platform::directoryWithSeparator("/data/solar.csv"), "/data/");
    EXPECT_EQ(platform::directoryWithSeparator("/solar.csv"), "/");
    EXPECT_EQ(platform::directoryWithSeparator("a/b/"), "a/b/");
    EXPECT_EQ(platform::directoryWithSeparator("solar.csv"), "");
}

TEST(FileSystem, ErrorsNameThePathAndTheSystemReason) {
    TempDir dir;
    const std::string missing = dir.file("missing.csv");
    try {
        platform::readWholeFile(missing);
        ADD_FAILURE() << "read a missing file";
    } catch (const platform::EFOpenError& error) {
        EXPECT_EQ(error.what(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string unreachable = dir.file("none/out.csv");
    try {
        platform::OutputFile file(unreachable);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const platform::EFCreateError& error) {
        EXPECT_EQ(error.what(), "Cannot create file \"" + unreachable + "\". No such file or directory");
    }
}

TEST(FileSystem, FailedWriteIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    platform::OutputFile file("/dev/full");
    try {
        file.write("x");
        file.close();
        ADD_FAILURE() << "a write to a full device succeeded";
    } catch (const platform::EWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error: No space left on device");
    }
}
