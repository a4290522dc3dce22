#include "platform/FileSystem.h"
#include "TestFiles.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include "FolderEntries.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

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
        EXPECT_EQ(platform::fileExists(dir.file(row.name)), row.exists);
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
    } catch (const platform::FileOpenError& error) {
        EXPECT_EQ(error.what(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string unreachable = dir.file("none/out.csv");
    try {
        platform::OutputFile file(unreachable);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const platform::FileCreateError& error) {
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
    } catch (const platform::WriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error: No space left on device");
    }
}

TEST(OutputFile, HostilePlacesToWrite) {
    TempDir folder;
    folder.write("file", "a");
    fs::create_directory(folder.file("folder"));
    ::mkfifo(folder.file("pipe").c_str(), 0600);
    struct SaveCase {
        const char* name;
        std::string path;
        std::string error;
    };
    const SaveCase cases[] = {
        {"a folder", folder.file("folder"),
         "Cannot create file \"" + folder.file("folder") + "\". Is a directory"},
        {"a path through a file", folder.file("file") + "/x",
         "Cannot create file \"" + folder.file("file") + "/x\". Not a directory"},
        {"a missing folder", folder.file("missing/x"),
         "Cannot create file \"" + folder.file("missing/x") + "\". No such file or directory"},
        {"a NUL in the path", folder.file("x") + '\0' + "y",
         "Cannot create file \"" + folder.file("x") + "?y\". Invalid argument"},
        {"a pipe nobody reads, which must not block", folder.file("pipe"),
         "Cannot create file \"" + folder.file("pipe") + "\". No such device or address"},
        {"a full device", "/dev/full", "Stream write error: No space left on device"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path == "/dev/full" && !fs::exists(c.path)) continue;
        try {
            platform::OutputFile file(c.path);
            file.write("a line\r\n");
            file.close();
            ADD_FAILURE() << "saved";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
    EXPECT_EQ(testsupport::folderEntries(folder.path()),
              (std::vector<std::string>{"file", "folder/", "pipe"}));
}

// The line reader sizes its buffer from the hint; a hint lost on the way makes every read tiny.
TEST(InputFile, ReadsAFileAndHintsItsSize) {
    TempDir dir;
    const std::string path = dir.write("data.csv", "0123456789");
    platform::InputFile file(path);
    EXPECT_EQ(file.sizeHint(), 10u);
    char buffer[16];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}
