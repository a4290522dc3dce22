// The calls into the system, where Windows and Linux differ most: which file a path is, bytes kept as
// they are, names in any language, sizes beyond 4 GiB and the spelling of a place.
#include "platform/System.h"

#include "FolderEntries.h"
#include "Portability.h"
#include "TestFiles.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

platform::os::FileIdentity identityOf(const std::string& path) {
    platform::os::FileStatus status;
    EXPECT_TRUE(platform::os::statusOf(path, status)) << path;
    return status.identity;
}

// Two names of one file are one file, and two files of the same size and content are two.
TEST(System, FileIdentityTellsFilesApart) {
    TempDir dir;
    const std::string a = dir.write("a.csv", "same");
    const std::string b = dir.write("b.csv", "same");
    ASSERT_TRUE(platform::os::hardLink(a, dir.file("c.csv")));
    EXPECT_EQ(identityOf(a), identityOf(dir.file("c.csv")));
    EXPECT_NE(identityOf(a), identityOf(b));
    EXPECT_TRUE(platform::isSameFile(a, dir.file("c.csv")));
    EXPECT_FALSE(platform::isSameFile(a, b));
    EXPECT_FALSE(platform::isSameFile(a, dir.file("missing.csv")));
}

// One key for one file to write, whether it exists yet or not, however the path spells it or leads there.
TEST(System, FileKeysAreOneForOneFile) {
    SKIP_ON_WINDOWS("symbolic links");
    TempDir dir;
    std::filesystem::create_directory(testsupport::pathOf(dir.file("sub")));
    const std::string a = dir.write("a.csv", "a");
    std::filesystem::create_symlink("a.csv", testsupport::pathOf(dir.file("to-a.csv")));
    std::filesystem::create_symlink("later.csv", testsupport::pathOf(dir.file("to-later.csv")));
    std::filesystem::create_directory_symlink("sub", testsupport::pathOf(dir.file("to-sub")));
    struct Row {
        std::string first;
        std::string second;
        bool one;
    };
    const Row rows[] = {
        {a, dir.file("to-a.csv"), true},
        {a, dir.file("sub/../a.csv"), true},
        {dir.file("later.csv"), dir.file("to-later.csv"), true},
        {dir.file("later.csv"), dir.file("./sub/../later.csv"), true},
        {a, dir.file("later.csv"), false},
        {dir.file("later.csv"), dir.file("other.csv"), false},
        {dir.file("sub/later.csv"), dir.file("to-sub/later.csv"), true},
        {dir.file("sub/later.csv"), dir.file("later.csv"), false},
        {dir.file("later.csv"), dir.file("Later.csv"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first + " and " + row.second);
        EXPECT_EQ(platform::fileKeyOf(row.first) == platform::fileKeyOf(row.second), row.one);
    }
}

// No line end is turned into another and no byte ends the text early.
TEST(System, BytesGoOutAndComeBackAsTheyWere) {
    TempDir dir;
    const std::string bytes = std::string("a\r\nb\nc\r\r\nd\x1a\0e\xff", 15);
    {
        platform::ReplacingFile file(dir.file("bytes.csv"));
        file.write(bytes);
        file.commit();
    }
    EXPECT_EQ(platform::readWholeFile(dir.file("bytes.csv")), bytes);
    platform::os::FileStatus status;
    ASSERT_TRUE(platform::os::statusOf(dir.file("bytes.csv"), status));
    EXPECT_EQ(status.size, bytes.size());
    EXPECT_EQ(status.kind, platform::os::FileKind::Regular);
}

TEST(System, NamesInAnyLanguage) {
    TempDir dir;
    const std::string name = "données Ωμέγα 雲 \xF0\x9F\x8C\xA4.csv"; // the last one beyond 16 bits
    {
        platform::ReplacingFile file(dir.file(name));
        file.write("x");
        file.commit();
    }
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{name});
    EXPECT_TRUE(platform::fileExists(dir.file(name)));
    EXPECT_EQ(platform::readWholeFile(dir.file(name)), "x");
    EXPECT_TRUE(platform::os::replaceFile(dir.file(name), dir.file("nuée.csv")));
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"nuée.csv"});
}

// A size is 64 bits wide on every system; the file is sparse where the file system allows.
TEST(System, SizesBeyondFourGigabytes) {
    TempDir dir;
    const std::string path = dir.write("large.csv", "");
    constexpr std::uint64_t kSize = (std::uint64_t{5} << 30) + 3;
    std::error_code error;
    std::filesystem::resize_file(testsupport::pathOf(path), kSize, error);
    if (error) GTEST_SKIP() << "cannot make a file of 5 GiB here: " << error.message();
    platform::os::FileStatus status;
    ASSERT_TRUE(platform::os::statusOf(path, status));
    EXPECT_EQ(status.size, kSize);
    EXPECT_EQ(platform::InputFile(path).sizeHint(), kSize);
    std::filesystem::remove(testsupport::pathOf(path), error);
}

// Two spellings of one place compare equal; on Windows, where names ignore case, so do two cases.
TEST(System, ComparablePathsOfOnePlace) {
    TempDir dir;
    std::filesystem::create_directory(testsupport::pathOf(dir.file("sub")));
    EXPECT_EQ(platform::os::comparablePath(dir.file("sub/../x.csv")),
              platform::os::comparablePath(dir.file("x.csv")));
    EXPECT_EQ(platform::os::comparablePath(dir.file("./x.csv")),
              platform::os::comparablePath(dir.file("x.csv")));
    EXPECT_NE(platform::os::comparablePath(dir.file("x.csv")),
              platform::os::comparablePath(dir.file("y.csv")));
    EXPECT_EQ(platform::os::comparablePath(dir.file("Out.csv")) ==
                  platform::os::comparablePath(dir.file("out.csv")),
              testsupport::kOnWindows);
    // Relative spellings of files not made yet, from inside the folder, are the same place too.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(testsupport::pathOf(dir.file("sub")));
    const std::string here = platform::os::comparablePath("x.csv");
    const std::string above = platform::os::comparablePath("../x.csv");
    for (const char* spelling : {"./x.csv", "../sub/x.csv", "./../sub/./x.csv"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(platform::os::comparablePath(spelling), here);
    }
    EXPECT_EQ(above, platform::os::comparablePath(dir.file("x.csv")));
    std::filesystem::current_path(before);
}

TEST(System, ErrorTextsReadTheSameEverywhere) {
    EXPECT_EQ(platform::os::errorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::os::errorText(ENOSPC), "No space left on device");
    EXPECT_EQ(platform::os::errorText(EISDIR), "Is a directory");
}

} // namespace
