#include "platform/FileSystem.h"
#include "Errors.h"
#include "Portability.h"
#include "TestFiles.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include "FolderEntries.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(FileSystem, FileExistsOnlyForFilesThroughLinks) {
    SKIP_ON_WINDOWS("symbolic links, which the C++ library makes none of there");
    TempDir dir;
    testsupport::writeFile(dir.file("data.csv"), "x");
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "data.csv", dir.path() / "live");
    // The target is never created, and making the link does not require it. The "dangling" row
    // therefore shows that the link's target decides the answer, not the presence of the link
    // itself.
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

// Uses no links, so these cases also run where the test above is skipped.
TEST(FileSystem, FileExistsOnlyForFiles) {
    TempDir dir;
    testsupport::writeFile(dir.file("data.csv"), "x");
    fs::create_directory(dir.path() / "folder");
    EXPECT_TRUE(platform::fileExists(dir.file("data.csv")));
    EXPECT_FALSE(platform::fileExists(dir.file("folder")));
    EXPECT_FALSE(platform::fileExists(dir.file("missing.csv")));
    EXPECT_FALSE(platform::fileExists(dir.dir()));
}

TEST(FileSystem, FolderWithSeparatorKeepsTheLastSeparator) {
    struct Row {
        const char* path;
        const char* folder;
        const char* onWindows; // where '\' and a drive's ':' separate too
    };
    const Row rows[] = {
        {"/data/solar.csv", "/data/", "/data/"},
        {"/solar.csv", "/", "/"},
        {"a/b/", "a/b/", "a/b/"},
        {"solar.csv", "", ""},
        {"data\\solar.csv", "", "data\\"},
        {"C:\\data\\solar.csv", "", "C:\\data\\"},
        {"C:\\data/sub\\solar.csv", "C:\\data/", "C:\\data/sub\\"},
        {"\\\\server\\share\\solar.csv", "", "\\\\server\\share\\"},
        {"C:solar.csv", "", "C:"}, // the current folder of drive C
        {"a:b/solar.csv", "a:b/", "a:b/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(platform::os::folderWithSeparator(row.path),
                  std::string_view(testsupport::kOnWindows ? row.onWindows : row.folder));
    }
}

TEST(FileSystem, PathLengthProblemShowsWholeCharactersOfALongName) {
    // 1 + 2 x 200 bytes: the first 40 bytes end inside the twentieth "é".
    std::string name = "a";
    for (int i = 0; i < 200; ++i)
        name += "\xc3\xa9";
    const std::string problem = platform::pathLengthProblem(name);
    EXPECT_EQ(problem.rfind("the name \"" + name.substr(0, 39) + "...\" is 401 bytes long", 0), 0u)
        << problem;
    // A call's many paths ask each folder once, and are told the same.
    TempDir dir;
    platform::NameLimits limits;
    for (const std::string& path :
         {name, name, dir.file(name), dir.file("short.csv"), std::string("short.csv")})
        EXPECT_EQ(limits.problemOf(path), platform::pathLengthProblem(path)) << path;
    EXPECT_EQ(limits.problemOf(dir.file("short.csv")), "");
}

TEST(FileSystem, ReadErrorsNameThePathAndTheSystemReason) {
    TempDir dir;
    const std::string missing = dir.file("missing.csv");
    EXPECT_EQ(testsupport::messageOf<platform::FileOpenError>([&] { platform::readWholeFile(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
}

// The line reader sizes its buffer from the hint; a hint lost on the way makes every read tiny.
TEST(FileSystem, InputFileReadsAFileAndHintsItsSize) {
    TempDir dir;
    const std::string path = dir.write("data.csv", "0123456789");
    platform::InputFile file(path);
    EXPECT_EQ(file.sizeHint(), 10u);
    // Larger than the ten bytes of the file, so one read can take them all and the next must
    // return 0, the sign of the end.
    char buffer[16];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}

// A file that another program changes while it is read (a download still running, a truncation) gives no
// result: what was read may be half of one version and half of another.
TEST(FileSystem, InputFileRefusesAChangeWhileReadingAtTheEnd) {
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Row rows[] = {
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
        {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 4); }},
        {"rewritten at the same size",
         [](const std::string& path) {
             // Ten bytes again, so the size gives nothing away and the modification time, moved on
             // by an hour below, has to differ.
             testsupport::writeFile(path, "9876543210");
             // The clock may not have moved since the file was opened.
             std::filesystem::last_write_time(path,
                                              std::filesystem::last_write_time(path) + std::chrono::hours(1));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps one row's change out of the next.
        TempDir dir;
        const std::string path = dir.write("data.csv", "0123456789");
        platform::InputFile file(path);
        // Four of the ten bytes, so the first read stops short of the end and the change falls
        // between two reads.
        char buffer[4];
        EXPECT_EQ(file.read(buffer, sizeof buffer), 4u);
        row.change(path);
        EXPECT_EQ(testsupport::messageOf<platform::ReadError>([&] {
                      // Reads may still deliver data after the change, so the loop goes on until
                      // one throws; a plain 0 would end it without the expected error.
                      while (file.read(buffer, sizeof buffer) > 0) {
                      }
                  }),
                  "The file changed while it was being read");
    }
}
