// Outputs on a file system that really fills up: the earlier pair survives whole and no temporary file
// is left. Mounting a small file system takes root; elsewhere these tests skip.
#include "FolderEntries.h"
#include "TestFiles.h"

#include "conversion/Conversion.h"
#include "platform/Exceptions.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A small memory file system on a folder (64 KiB unless told), unmounted at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& folder, [[maybe_unused]] const std::string& size = "64k")
        : m_folder(folder) {
        fs::create_directory(folder);
#ifdef _WIN32
        m_error = "Windows mounts no file system on a folder";
#else
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) != 0)
            m_error = std::strerror(errno);
#endif
    }
    ~SmallFileSystem() {
#ifndef _WIN32
        if (m_error.empty()) ::umount2(m_folder.c_str(), MNT_DETACH);
#endif
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted, else why not.
    const std::string& error() const {
        return m_error;
    }

private:
    std::string m_folder;
    std::string m_error;
};

std::string replacePair(const std::string& dir, std::size_t firstSize, std::size_t secondSize) {
    try {
        platform::ReplacingFile first(dir + "a.csv");
        platform::ReplacingFile second(dir + "b.csv");
        first.write(std::string(firstSize, 'a'));
        second.write(std::string(secondSize, 'b'));
        platform::commitPair(first, second);
        return "committed";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

// A run stops before its files would leave less than a reserve free (1% of the disk, at most 256 MB),
// and says how much there is.
TEST(FullDisk, APairThatDoesNotFitLeavesTheEarlierPair) {
    struct Row {
        const char* name;
        const char* diskSize;
        std::size_t firstSize;
        std::size_t secondSize;
        bool fits;
        const char* message; // "<disk>" for the folder
    };
    const Row rows[] = {
        {"both fit", "64k", 20'000, 20'000, true, "committed"},
        {"the first fills the disk", "64k", 100'000, 10, false,
         "Stream write error: Not enough free space for \"<disk>a.csv\": it would leave less than 655 bytes "
         "of "
         "the disk's 65 KB free (57 KB free now, 100 KB more to write); free some space, or write the files "
         "elsewhere"},
        {"the second fills the disk after the first was written", "64k", 30'000, 30'000, false,
         "Stream write error: Not enough free space for \"<disk>b.csv\": it would leave less than 655 bytes "
         "of "
         "the disk's 65 KB free (24 KB free now, 30 KB more to write); free some space, or write the files "
         "elsewhere"},
        {"the second would fit, but leave less than 1% free", "2m", 1'000'000, 1'070'000, false,
         "Stream write error: Not enough free space for \"<disk>b.csv\": it would leave less than 20 KB of "
         "the "
         "disk's 2097 KB free (1085 KB free now, 1070 KB more to write); free some space, or write the files "
         "elsewhere"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const SmallFileSystem disk(dir.file("disk"), row.diskSize);
        if (!disk.error().empty()) GTEST_SKIP() << "cannot mount a small file system: " << disk.error();
        const std::string folder = dir.file("disk") + "/";
        testsupport::writeFile(folder + "a.csv", "old a");
        testsupport::writeFile(folder + "b.csv", "old b");
        std::string message = row.message;
        if (const auto at = message.find("<disk>"); at != std::string::npos) message.replace(at, 6, folder);
        EXPECT_EQ(replacePair(folder, row.firstSize, row.secondSize), message);
        EXPECT_EQ(testsupport::folderEntries(dir.file("disk")), (std::vector<std::string>{"a.csv", "b.csv"}));
        EXPECT_EQ(fs::file_size(folder + "a.csv"), row.fits ? row.firstSize : 5);
        EXPECT_EQ(fs::file_size(folder + "b.csv"), row.fits ? row.secondSize : 5);
    }
}

std::string daysOf(int count) {
    std::string text = "Product code,Station,Year,Month,Day,Exposure\r\n";
    for (int i = 0; i < count; ++i)
        text += "X,Y,2020," + std::to_string(i / 28 % 12 + 1) + "," + std::to_string(i % 28 + 1) + ",2" +
                std::to_string(i % 10) + ".5\r\n";
    return text;
}

TEST(FullDisk, AConversionThatDoesNotFitKeepsTheEarlierResult) {
    TempDir dir;
    const SmallFileSystem disk(dir.file("disk"));
    if (!disk.error().empty()) GTEST_SKIP() << "cannot mount a small file system: " << disk.error();
    const std::string folder = dir.file("disk") + "/";
    const std::string small = dir.write("small.csv", daysOf(30));
    const std::string large = dir.write("large.csv", daysOf(2000)); // about 34 + 48 KB of output
    conversion::runConversion(small, folder, "cc.csv");
    const std::string cloudCover = testsupport::readFile(folder + "cc.csv");
    const std::string combined = testsupport::readFile(folder + "Allcc.csv");
    try {
        conversion::runConversion(large, folder, "cc.csv");
        ADD_FAILURE() << "the large result fitted";
    } catch (const platform::WriteError& error) {
        EXPECT_TRUE(std::string_view(error.what())
                        .starts_with("Stream write error: Not enough free space for \"" + folder))
            << error.what();
    }
    EXPECT_EQ(testsupport::readFile(folder + "cc.csv"), cloudCover);
    EXPECT_EQ(testsupport::readFile(folder + "Allcc.csv"), combined);
    EXPECT_EQ(testsupport::folderEntries(dir.file("disk")),
              (std::vector<std::string>{"Allcc.csv", "cc.csv"}));
}

} // namespace
