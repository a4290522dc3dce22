// Files closed on a thread of their own: a held file outlives its last name until the closer has closed
// it, and every file handed over is closed by the time the closer ends.
#include "platform/ClosingBehind.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using platform::os::File;
using testsupport::TempDir;

std::size_t openFiles() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

TEST(ClosingBehind, HeldFilesOutliveTheirNamesUntilClosedBehind) {
    TempDir dir;
    const std::string path = dir.write("old.csv", std::string(1 << 16, 'x'));
    File held = File::holdOnly(path);
    if (!held.isOpen() && errno == ENOSYS) GTEST_SKIP() << "no hold without opening on this system";
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd to count open files";
    ASSERT_TRUE(held.isOpen());
    platform::os::FileStatus before, after;
    ASSERT_TRUE(platform::os::statusOf(path, before));
    ASSERT_TRUE(platform::os::removeFile(path));
    ASSERT_TRUE(held.status(after)) << "the file is still there without its name";
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(after.size, before.size);

    const std::size_t open = openFiles();
    {
        platform::ClosingBehind closing;
        closing.close(std::move(held));
        for (int i = 0; i < 20; ++i)
            closing.close(File::holdOnly(dir.write("more-" + std::to_string(i) + ".csv", "x")));
        closing.close(File()); // nothing to close
    }
    EXPECT_EQ(openFiles(), open - 1) << "every file handed over is closed when the closer ends";
}

// A link at the path is held itself, never the file it leads to.
TEST(ClosingBehind, AHoldNeverFollowsALink) {
    TempDir dir;
    const std::string target = dir.write("target.csv", "x");
    std::error_code error;
    std::filesystem::create_symlink(target, dir.file("link.csv"), error);
    if (error) GTEST_SKIP() << "no symbolic links here";
    File held = File::holdOnly(dir.file("link.csv"));
    if (!held.isOpen() && errno == ENOSYS) GTEST_SKIP() << "no hold without opening on this system";
    ASSERT_TRUE(held.isOpen());
    platform::os::FileStatus link, file;
    ASSERT_TRUE(held.status(link));
    ASSERT_TRUE(platform::os::statusOf(target, file));
    EXPECT_NE(link.identity, file.identity);
}

} // namespace
