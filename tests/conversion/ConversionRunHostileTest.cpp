// RunConversion on hostile files and file-system faults: each ends in both files or in a clear
// message, without a crash or a hang, and a failure writes neither file.
#include "FolderEntries.h"
#include "Lines.h"
#include "Portability.h"
#include "TestFiles.h"

#include "conversion/ConversionRun.h"
#include "platform/Exceptions.h"
#include "platform/LineReader.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kNoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page";
const std::string kNoExposure = "The file has no day with a solar exposure value";
const std::string kTwoDays = "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n";
const std::string kTwoDaysCloudCover = "#cloud,daily,fraction\r\n1,3,2020,1.000\r\n2,3,2020,1.000\r\n";
const std::string kTwoDaysCombined = "#solar exposure-cloud cover,daily,fraction,fraction\r\n"
                                     "1,3,2020,10.000,1.000\r\n2,3,2020,20.000,1.000\r\n";

// What a run came to: "converted", "not found" or the message of the error it raised.
std::string outcomeOf(const std::string& input, const std::string& dir, const std::string& name) {
    try {
        return conversion::RunConversion(input, dir, name) ? "converted" : "not found";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The generator-free way to write a test file as UTF-16: every character here is ASCII.
std::string utf16(const std::string& mark, const std::string& ascii, bool bigEndian) {
    std::string out = mark;
    for (char c : ascii)
        out += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
    return out;
}

std::vector<std::string> linesOf(const std::string& path) {
    return testsupport::linesOf(platform::LineReader::fromFile(path));
}

struct ContentCase {
    const char* name;
    std::string bytes;
    std::string outcome;
    // For a converted file: one output line of each file, by its index.
    std::size_t line = 1;
    std::string cloudCoverLine = {};
    std::string combinedLine = {};
};

TEST(RunConversion, HostileFileContents) {
    const std::string header = "Product code,Bureau of Meteorology station number,Year,Month,Day,"
                               "Daily global solar exposure (MJ/m*m)\r\n";
    const std::string million = repeated("X,Y,2020,3,1,\n", 1'000'000);
    const ContentCase cases[] = {
        {"empty file", "", "List index out of bounds (2).  TStringList is empty"},
        {"only a byte-order mark", "\xEF\xBB\xBF", "List index out of bounds (2).  TStringList is empty"},
        {"one line", "X,Y,2020,3,1,10\n", "List index out of bounds (2).  TStringList range is 0..0"},
        {"only a header", header, "List index out of bounds (2).  TStringList range is 0..0"},
        {"two lines", "h\nX,Y,2020,3,1,10\n", "List index out of bounds (2).  TStringList range is 0..1"},
        {"two lines, no final break", "h\nX,Y,2020,3,1,10",
         "List index out of bounds (2).  TStringList range is 0..1"},
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x02\x80\0\0\x01\xE0\x08\x06"s,
         "Not a text file: line 2 holds the control character 0x1A"},
        // Text, but no digit and no delimiter: every line is a day without a value, so the file says nothing.
        {"text junk", "lorem\r\nipsum\r\ndolor\r\n", kNoExposure},
        {"a line of a million characters",
         "h\nX,Y,2020,3,1,10," + std::string(1'000'000, 'n') + "\nX,Y,2020,3,2,20\n", "converted", 1,
         "1,3,2020,1.000", "1,3,2020,10.000,1.000"},
        // Too large for a 32-bit float: the day counts as a gap and receives the month's mean.
        {"a value of a million digits",
         "h\nX,Y,2020,3,1,1" + std::string(1'000'000, '0') + "\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\n",
         "converted", 1, "1,3,2020,1.000", "1,3,2020,25.000,1.000"},
        {"a gap line of seventeen million characters",
         "h\nX,Y,2020,3,1,9999," + std::string(17u << 20, 'n') + "\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\n",
         "Line 2 is longer than 1 MiB"},
        {"a year of twelve digits", "h\nX,Y,999999999999,3,1,10\nX,Y,2020,3,2,20\n",
         "'999999999999' is not a valid integer value"},
        {"a million gap lines in a row", "h\n" + million + "X,Y,2020,3,2,10\n", "converted", 500'000,
         "1,3,2020,1.000", "1,3,2020,10.000,1.000"},
        {"a million gap lines and no valid day", "h\n" + million, kNoExposure},
        {"month 13", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\nX,Y,2020,13,4,40\n",
         "Invalid month 13 in line 5"},
        {"month 13 on the line that names the first month", "h\nX,Y,2020,3,1,10\nX,Y,2020,13,2,20\n",
         "Invalid month 13 in line 3"},
        {"the largest month", "h\nX,Y,2020,2147483647,1,10\nX,Y,2020,3,2,20\n",
         "Invalid month 2147483647 in line 2"},
        {"a month too large to read", "h\nX,Y,2020,3,1,10\nX,Y,2020,2147483648,2,20\n",
         "'2147483648' is not a valid integer value"},
        // Month 0 has no reference: a value gives an infinite fraction, capped; a zero gives -NAN.
        {"month 0", "h\nX,Y,2020,0,1,10\nX,Y,2020,0,2,0\n", "converted", 2, "2,0,2020,-NAN",
         "2,0,2020,0.000,-NAN"},
        {"a day of 99", "h\nX,Y,2020,3,99,10\nX,Y,2020,3,2,20\n", "converted", 1, "99,3,2020,1.000",
         "99,3,2020,10.000,1.000"},
        {"a UTF-8 mark and a lone continuation byte", "\xEF\xBB\xBFh\nX,Y,2020,3,1,1\x80\n" + kTwoDays,
         kNoMapping},
        // An overlong '/' must not slip through as a delimiter.
        {"a UTF-8 mark and an overlong form",
         "\xEF\xBB\xBFh\nX,Y,2020\xC0\xAF"
         "3,1,10\nX,Y,2020,3,2,20\n",
         kNoMapping},
        {"a UTF-8 mark and an encoded surrogate", "\xEF\xBB\xBF" + kTwoDays + "\xED\xA0\x80\n", kNoMapping},
        {"a UTF-8 mark and a code point above U+10FFFF", "\xEF\xBB\xBF" + kTwoDays + "\xF4\x90\x80\x80",
         kNoMapping},
        {"a UTF-8 mark and a sequence cut at the end", "\xEF\xBB\xBF" + kTwoDays + "\xE2\x82", kNoMapping},
        {"UTF-16 LE with a lone high surrogate at the end", utf16("\xFF\xFE", kTwoDays, false) + "\x3D\xD8",
         kNoMapping},
        {"UTF-16 BE with a lone low surrogate", utf16("\xFE\xFF", kTwoDays, true) + "\xDE\x00\x00h"s,
         kNoMapping},
        {"UTF-16 LE with a high surrogate before a letter",
         utf16("\xFF\xFE", kTwoDays, false) + "\x3D\xD8h\0"s, kNoMapping},
        {"UTF-16 LE with an odd byte count", utf16("\xFF\xFE", kTwoDays, false) + "h", kNoMapping},
        {"UTF-16 BE with an odd byte count", utf16("\xFE\xFF", kTwoDays, true) + "\0"s, kNoMapping},
        {"NUL bytes", "header\nX,Y,2020,3,1,10\0\nX,Y,2020,3,2,20\n"s,
         "Not a text file: line 2 holds a NUL byte"},
        {"an escape sequence", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\x1B[2J\n",
         "Not a text file: line 3 holds the control character 0x1B"},
        {"tabs are text", "h\t\nX,Y,2020,3,1,10\t\nX,Y,2020,3,2,20\n", "converted", 1, "1,3,2020,-9999.000",
         "1,3,2020,-9999.000,-9999.000"},
        {"CR-only line ends", "h\rX,Y,2020,3,1,10\rX,Y,2020,3,2,20\r", "converted", 2, "2,3,2020,1.000",
         "2,3,2020,20.000,1.000"},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string input = folder.write("in.csv", c.bytes);
        ASSERT_EQ(outcomeOf(input, folder.dir(), "cc.csv"), c.outcome);
        if (c.outcome != "converted") {
            EXPECT_EQ(testsupport::folderEntries(folder.path()), std::vector<std::string>{"in.csv"});
            continue;
        }
        EXPECT_EQ(testsupport::folderEntries(folder.path()),
                  (std::vector<std::string>{"Allcc.csv", "cc.csv", "in.csv"}));
        const std::vector<std::string> cloudCover = linesOf(folder.file("cc.csv"));
        const std::vector<std::string> combined = linesOf(folder.file("Allcc.csv"));
        ASSERT_EQ(cloudCover.size(), linesOf(input).size());
        ASSERT_EQ(combined.size(), cloudCover.size());
        EXPECT_EQ(cloudCover[c.line], c.cloudCoverLine);
        EXPECT_EQ(combined[c.line], c.combinedLine);
    }
}

// Where a run reads and writes, prepared in a scratch folder that holds the input "in.csv" unless
// the row replaces it.
struct Paths {
    std::string input;
    std::string dir;
    std::string name = "cc.csv";
};

struct FileSystemCase {
    const char* name;
    std::function<Paths(const TempDir&)> prepare;
    std::string outcome; // "<dir>" stands for the scratch folder
    std::vector<std::string> entries;
    bool needsDevFull = false;
};

std::string withFolder(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

Paths standard(const TempDir& folder) {
    return {folder.file("in.csv"), folder.dir()};
}

// Runs each case in a fresh folder holding in.csv and checks the outcome and what the folder holds then.
void checkFileSystemCases(const std::vector<FileSystemCase>& cases) {
    const bool haveDevFull = fs::exists("/dev/full");
    for (const FileSystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsDevFull && !haveDevFull) {
            std::cout << "skipped, no /dev/full: " << c.name << "\n";
            continue;
        }
        TempDir folder;
        folder.write("in.csv", kTwoDays);
        const Paths paths = c.prepare(folder);
        EXPECT_EQ(outcomeOf(paths.input, paths.dir, paths.name), withFolder(c.outcome, folder.dir()));
        EXPECT_EQ(testsupport::folderEntries(folder.path()), c.entries);
        if (c.outcome != "converted") continue;
        if (fs::is_regular_file(fs::symlink_status(folder.file("cc.csv")))) {
            EXPECT_EQ(testsupport::readFile(folder.file("cc.csv")), kTwoDaysCloudCover);
        }
        if (fs::is_regular_file(fs::symlink_status(folder.file("Allcc.csv")))) {
            EXPECT_EQ(testsupport::readFile(folder.file("Allcc.csv")), kTwoDaysCombined);
        }
    }
}

TEST(RunConversion, FileSystemFaults) {
    const std::vector<FileSystemCase> cases = {
        {"a missing input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {}},
        {"a folder as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             fs::create_directory(f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv/"}},
        {"a device without end as input",
         [](const TempDir& f) {
             return Paths{testsupport::kOnWindows ? "NUL" : "/dev/zero", f.dir()};
         },
         testsupport::kOnWindows ? "Cannot open file \"NUL\". Invalid argument"
                                 : "Cannot open file \"/dev/zero\". Invalid argument",
         {"in.csv"}},
        {"a NUL in the input path, which names no file",
         [](const TempDir& f) {
             return Paths{f.file("in.csv") + '\0' + "x", f.dir()};
         },
         "not found",
         {"in.csv"}},
        {"an output folder that does not exist",
         [](const TempDir& f) {
             return Paths{f.file("in.csv"), f.dir() + "missing/"};
         },
         "Cannot create file \"<dir>missing/cc.csv\". No such file or directory",
         {"in.csv"}},
        {"an output folder that is a file",
         [](const TempDir& f) {
             f.write("file", "x");
             return Paths{f.file("in.csv"), f.dir() + "file/"};
         },
         // Windows calls it a missing path.
         "Cannot create file \"<dir>file/cc.csv\". "s +
             (testsupport::kOnWindows ? "No such file or directory" : "Not a directory"),
         {"file", "in.csv"}},
        {"an output name too long for the system",
         [](const TempDir& f) {
             return Paths{f.file("in.csv"), f.dir(), std::string(300, 'n')};
         },
         "Cannot create file \"<dir>" + std::string(300, 'n') + "\". File name too long",
         {"in.csv"}},
        {"an empty output name, which would name the folder itself",
         [](const TempDir& f) {
             return Paths{f.file("in.csv"), f.dir(), ""};
         },
         "The output name is empty",
         {"in.csv"}},
        {"a NUL in the output name, which would write another file",
         [](const TempDir& f) {
             return Paths{f.file("in.csv"), f.dir(), "cc.csv\0x"s};
         },
         "The output name \"cc.csv?x\" must not contain a NUL character",
         {"in.csv"}},
        {"an output name that leads out of the folder",
         [](const TempDir& f) {
             fs::create_directory(f.file("sub"));
             return Paths{f.file("in.csv"), f.dir() + "sub/", "../escape.csv"};
         },
         "The output name \"../escape.csv\" must not contain a folder separator",
         {"in.csv", "sub/"}},
        {"a folder where the cloud cover file goes",
         [](const TempDir& f) {
             fs::create_directory(f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". Is a directory",
         {"cc.csv/", "in.csv"}},
        {"a folder where the combined file goes",
         [](const TempDir& f) {
             fs::create_directory(f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". Is a directory",
         {"Allcc.csv/", "in.csv"}},
    };
    checkFileSystemCases(cases);
}

TEST(RunConversion, FileSystemFaultsThroughLinksAndPipes) {
    SKIP_ON_WINDOWS(
        "symbolic links, which the C++ library makes none of there, named pipes and devices in folders");
    const std::vector<FileSystemCase> cases = {
        {"a live symbolic link as input",
         [](const TempDir& f) {
             fs::rename(f.file("in.csv"), f.file("data.csv"));
             fs::create_symlink("data.csv", f.file("in.csv"));
             return standard(f);
         },
         "converted",
         {"Allcc.csv", "cc.csv", "data.csv", "in.csv -> data.csv"}},
        {"a dangling symbolic link as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             fs::create_symlink("gone.csv", f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv -> gone.csv"}},
        {"a symbolic link loop as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             fs::create_symlink("loop.csv", f.file("in.csv"));
             fs::create_symlink("in.csv", f.file("loop.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv -> loop.csv", "loop.csv -> in.csv"}},
        {"a pipe as input, which must not block",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             testsupport::makeFifo(f.file("in.csv"));
             return standard(f);
         },
         "Cannot open file \"<dir>in.csv\". Invalid argument",
         {"in.csv"}},
        {"a pipe nobody reads where the cloud cover file goes, which must not block",
         [](const TempDir& f) {
             testsupport::makeFifo(f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". It is not a regular file",
         {"cc.csv", "in.csv"}},
        {"a combined file linked to the cloud cover file",
         [](const TempDir& f) {
             fs::create_symlink("cc.csv", f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". It is the cloud cover file",
         {"Allcc.csv -> cc.csv", "in.csv"}},
        {"a cloud cover file that is a link: the file it leads to is replaced, the link stays",
         [](const TempDir& f) {
             fs::create_directory(f.file("data"));
             f.write("data/out.csv", "earlier");
             fs::create_symlink("data/out.csv", f.file("cc.csv"));
             return standard(f);
         },
         "converted",
         {"Allcc.csv", "cc.csv -> out.csv", "data/", "data/out.csv", "in.csv"}},
        {"a cloud cover file linked to a device, which cannot be replaced",
         [](const TempDir& f) {
             fs::create_symlink("/dev/full", f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". It is not a regular file",
         {"cc.csv -> full", "in.csv"},
         true},
        {"a combined file linked to a device",
         [](const TempDir& f) {
             fs::create_symlink("/dev/full", f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". It is not a regular file",
         {"Allcc.csv -> full", "in.csv"},
         true},

    };
    checkFileSystemCases(cases);
}

// Whichever step of saving fails, the earlier pair stays as it was and no temporary file is left.
TEST(RunConversion, InjectedSaveFaultsKeepTheEarlierPair) {
    using platform::ReplaceStep;
    struct Row {
        const char* name;
        ReplaceStep step;
        const char* file;
        int error;
        std::string message; // "<dir>" stands for the scratch folder
    };
    const Row rows[] = {
        {"creating the combined file", ReplaceStep::Create, "Allcc.csv", EMFILE,
         "Cannot create file \"<dir>Allcc.csv\". Too many open files"},
        {"writing the cloud cover file", ReplaceStep::Write, "cc.csv", ENOSPC,
         "Stream write error: No space left on device"},
        {"writing the combined file", ReplaceStep::Write, "Allcc.csv", ENOSPC,
         "Stream write error: No space left on device"},
        {"closing the cloud cover file", ReplaceStep::Close, "cc.csv", EIO,
         "Stream write error: Input/output error"},
        {"closing the combined file", ReplaceStep::Close, "Allcc.csv", testsupport::kQuotaExceeded,
         std::string("Stream write error: ") + testsupport::kQuotaExceededText},
        {"renaming the cloud cover file", ReplaceStep::Rename, "cc.csv", EACCES,
         "Cannot create file \"<dir>cc.csv\". Permission denied"},
        {"renaming the combined file, after the cloud cover file", ReplaceStep::Rename, "Allcc.csv", EIO,
         "Cannot create file \"<dir>Allcc.csv\". Input/output error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        folder.write("cc.csv", "earlier cloud cover");
        folder.write("Allcc.csv", "earlier combined");
        const std::string target = folder.file(row.file);
        platform::setReplaceFaultHook([&](platform::ReplaceStep step, const std::string& path) {
            return step == row.step && path == target ? row.error : 0;
        });
        const std::string outcome = outcomeOf(input, folder.dir(), "cc.csv");
        platform::setReplaceFaultHook({});
        EXPECT_EQ(outcome, withFolder(row.message, folder.dir()));
        EXPECT_EQ(testsupport::readFile(folder.file("cc.csv")), "earlier cloud cover");
        EXPECT_EQ(testsupport::readFile(folder.file("Allcc.csv")), "earlier combined");
        EXPECT_EQ(testsupport::folderEntries(folder.path()),
                  (std::vector<std::string>{"Allcc.csv", "cc.csv", "in.csv"}));
    }
}

// The system lets root past every permission, so these faults only show for other users.
TEST(RunConversion, PermissionFaults) {
    SKIP_ON_WINDOWS("Unix permissions");
    if (testsupport::runsAsSuperUser()) GTEST_SKIP() << "root is granted every permission";
    {
        SCOPED_TRACE("an unreadable input");
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        fs::permissions(input, fs::perms::none);
        EXPECT_EQ(outcomeOf(input, folder.dir(), "cc.csv"),
                  "Cannot open file \"" + input + "\". Permission denied");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), std::vector<std::string>{"in.csv"});
    }
    {
        SCOPED_TRACE("an output folder without write permission");
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        fs::create_directory(folder.file("locked"));
        fs::permissions(folder.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(outcomeOf(input, folder.dir() + "locked/", "cc.csv"),
                  "Cannot create file \"" + folder.dir() + "locked/cc.csv\". Permission denied");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), (std::vector<std::string>{"in.csv", "locked/"}));
    }
}

} // namespace
