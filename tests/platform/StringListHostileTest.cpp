// TStringList on hostile bytes and hostile files: undecodable text and bad paths are refused with
// their messages, odd bytes are kept as they are, and saving reports a failed write.
#include "FolderEntries.h"
#include "TestFiles.h"

#include "platform/Exceptions.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testsupport::TempDir;

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::TextEncoding;
using platform::TStringList;

// Every refused input expects this one text, whether it broke as UTF-8 or as UTF-16, and the
// comparison is exact.
const std::string kNoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page";

// Builds an owned string for each line through count() and get(), so a whole list compares in one
// EXPECT_EQ and embedded NULs take part in the comparison.
std::vector<std::string> linesOf(const TStringList& list) {
    std::vector<std::string> lines;
    for (TStringList::Index i = 0; i < list.count(); ++i)
        lines.emplace_back(list.get(i));
    return lines;
}

// A refused row stops after its error and leaves the last two fields empty, since they are not
// looked at once the load has thrown.
struct BytesCase {
    const char* name;
    std::string bytes;
    std::string error;                // empty when the bytes load
    std::vector<std::string> lines{}; // as loaded, in UTF-8
    // Differs from the input when its line ends were not CR LF or the last line had none:
    // "a\rb\r\rc" comes back as four lines, each ended by CR LF.
    std::string saved{};              // what saving writes back
};

TEST(TStringList, HostileBytes) {
    // Two habits of these literals matter. A hex escape swallows every hex digit after it, so
    // "\xBF" followed by the letter a must be split into two literals. The s suffix keeps embedded
    // NULs, where a plain literal turned into a std::string would end at the first one.
    const BytesCase cases[] = {
        {"empty", "", "", {}, ""},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", "", {}, "\xEF\xBB\xBF"},
        {"a UTF-16 mark alone", "\xFE\xFF", "", {}, "\xFE\xFF"},
        {"a UTF-8 mark and a lone continuation byte",
         "\xEF\xBB\xBF"
         "a\x80\r\n",
         kNoMapping},
        {"a UTF-8 mark and a lead byte before an ASCII letter", "\xEF\xBB\xBF\xC3(\r\n", kNoMapping},
        {"a UTF-8 mark and an overlong NUL", "\xEF\xBB\xBF\xC0\x80", kNoMapping},
        {"a UTF-8 mark and an encoded surrogate", "\xEF\xBB\xBF\xED\xB0\x80", kNoMapping},
        {"a UTF-8 mark and a code point above U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", kNoMapping},
        {"a UTF-8 mark and a byte that never starts a sequence", "\xEF\xBB\xBF\xFF", kNoMapping},
        {"a UTF-8 mark and a sequence cut at the end",
         "\xEF\xBB\xBF"
         "a\r\n\xF0\x9F\x8C",
         kNoMapping},
        {"UTF-16 LE with a lone high surrogate at the end",
         "\xFF\xFE"
         "a\0\x3D\xD8"s,
         kNoMapping},
        {"UTF-16 LE with a lone low surrogate",
         "\xFF\xFE\x00\xDE"
         "a\0"s,
         kNoMapping},
        {"UTF-16 BE with a high surrogate before a letter", "\xFE\xFF\xD8\x3D\0a"s, kNoMapping},
        {"UTF-16 BE with two high surrogates", "\xFE\xFF\xD8\x3D\xD8\x3D\xDE\x00"s, kNoMapping},
        {"UTF-16 LE with an odd byte count",
         "\xFF\xFE"
         "a\0b"s,
         kNoMapping},
        {"UTF-16 LE with only half a unit",
         "\xFF\xFE"
         "a",
         kNoMapping},
        {"UTF-16 BE with a surrogate pair",
         "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s,
         "",
         {"\xF0\x9F\x98\x80"},
         "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s},
        {"UTF-16 LE with NUL units", "\xFF\xFE\0\0a\0\0\0"s, "", {"\0a\0"s}, "\xFF\xFE\0\0a\0\0\0\r\0\n\0"s},
        // Without a mark every byte is a character of its own, however odd.
        {"invalid UTF-8 without a mark",
         "\x80\xFF\xC0\xAF\r\n",
         "",
         {"\x80\xFF\xC0\xAF"},
         "\x80\xFF\xC0\xAF\r\n"},
        {"NUL bytes", "\0\0\r\na\0b\0\r\n\0"s, "", {"\0\0"s, "a\0b\0"s, "\0"s}, "\0\0\r\na\0b\0\r\n\0\r\n"s},
        {"CR-only line ends", "a\rb\r\rc", "", {"a", "b", "", "c"}, "a\r\nb\r\n\r\nc\r\n"},
        {"LF then CR is two breaks", "a\n\rb\n", "", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"a mark that is not first is text",
         "a\r\n\xEF\xBB\xBF"
         "b",
         "",
         {"a", "\xEF\xBB\xBF"
               "b"},
         "a\r\n\xEF\xBB\xBF"
         "b\r\n"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        try {
            list.loadFromBytes(c.bytes);
        } catch (const platform::EEncodingError& error) {
            // A row that should load but throws also lands here and fails, because its expected
            // error is empty.
            EXPECT_EQ(error.what(), c.error);
            continue;
        }
        // Stops a refused row that loaded after all. ASSERT leaves the whole test, so the rows
        // after it do not run.
        ASSERT_EQ(c.error, "") << "the bytes loaded";
        EXPECT_EQ(linesOf(list), c.lines);
        EXPECT_EQ(list.saveToBytes(), c.saved);
    }
}

// Empty texts go where no text is stored yet: before any edit, past a loaded file, into an empty line.
TEST(TStringList, EmptyTextsInsertedAndReplacedAnywhere) {
    // The two CRs give the lines "T" and "", so the edits below start from a count of 2.
    TStringList loaded;
    loaded.loadFromBytes("T\r\r"); // the input that first showed it
    loaded.insert(0, "");
    // The count is 3 by now, and an index equal to the count appends, which makes four lines.
    loaded.insert(loaded.count(), "");
    loaded.replace(2, "");
    // Index 1 holds "T" since the insert at the front, so this empties the only line that had any
    // text.
    loaded.replace(1, "");
    loaded.insert(1, "x");
    // Index 4 is the last of five lines, the empty one appended above, moved up by the insert of
    // "x".
    loaded.replace(4, "");
    EXPECT_EQ(linesOf(loaded), (std::vector<std::string>{"", "x", "", "", ""}));
    EXPECT_EQ(loaded.saveToBytes(), "\r\nx\r\n\r\n\r\n\r\n");

    // Nothing is ever loaded here, so the same edits run on a list that has held no text at all.
    TStringList built;
    built.insert(0, "");
    built.replace(0, "");
    built.insert(0, "");
    EXPECT_EQ(linesOf(built), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(built.saveToBytes(), "\r\n\r\n");
}

TEST(TStringList, MillionsOfBreaksAndAMillionCharacterLine) {
    TStringList list;
    // The CRs end a million empty lines, 0 to 999,999. The x line is 1,000,000, closed by the
    // single LF, and the last LFs give 1,000,001 to 2,000,000. No CR stands directly before an LF,
    // where the two would count as one break.
    list.loadFromBytes(std::string(1'000'000, '\r') + std::string(1'000'000, 'x') + "\n" +
                       std::string(1'000'000, '\n'));
    ASSERT_EQ(list.count(), 2'000'001);
    EXPECT_EQ(list.get(999'999), "");
    EXPECT_EQ(list.get(1'000'000), std::string(1'000'000, 'x'));
    EXPECT_EQ(list.get(2'000'000), "");
}

// Reading a file: every failure is "Cannot open file" with the path and the system's reason, and
// nothing blocks or reads without end.
struct LoadCase {
    const char* name;
    std::function<std::string(const TempDir&)> prepare; // gives the path to load
    std::string error;                                  // "<dir>" stands for the scratch folder
};

TEST(TStringList, HostileFilesToLoad) {
    // Each row carries a function rather than a path, because its files must be made inside a
    // folder that exists only once the loop reaches the row. An empty error means the load must
    // succeed.
    const LoadCase cases[] = {
        {"a missing file", [](const TempDir& f) { return f.file("gone.csv"); },
         "Cannot open file \"<dir>gone.csv\". No such file or directory"},
        {"a folder", [](const TempDir& f) { return f.dir() + "."; },
         "Cannot open file \"<dir>.\". Is a directory"},
        {"a dangling symbolic link",
         [](const TempDir& f) {
             // A relative target is resolved from the folder of the link, and nothing creates
             // gone.csv there, so the link exists but leads nowhere.
             fs::create_symlink("gone.csv", f.file("link"));
             return f.file("link");
         },
         "Cannot open file \"<dir>link\". No such file or directory"},
        {"a live symbolic link",
         [](const TempDir& f) {
             f.write("data.csv", "a\r\n");
             fs::create_symlink("data.csv", f.file("link"));
             return f.file("link");
         },
         ""},
        {"a path through a file",
         [](const TempDir& f) {
             f.write("file", "a");
             return f.file("file") + "/sub";
         },
         "Cannot open file \"<dir>file/sub\". Not a directory"},
        {"a pipe without a writer",
         [](const TempDir& f) {
             ::mkfifo(f.file("pipe").c_str(), 0600);
             // An ordinary open of a pipe for reading waits until some process opens it for
             // writing. None does here, so a load that waited would hang the test instead of
             // failing it.
             return f.file("pipe");
         },
         "Cannot open file \"<dir>pipe\". Invalid argument"},
        {"a device without end", [](const TempDir&) { return "/dev/zero"s; },
         "Cannot open file \"/dev/zero\". Invalid argument"},
        {"a NUL in the path",
         [](const TempDir& f) {
             f.write("data.csv", "a\r\n");
             // Adding '\0' as a char keeps it in the string. The file data.csv really exists, so a
             // path cut at the NUL would load it without complaint; the message shows the NUL as a
             // question mark.
             return f.file("data.csv") + '\0' + "x";
         },
         "Cannot open file \"<dir>data.csv?x\". Invalid argument"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row keeps the names apart: two rows create "link" and two write
        // "data.csv".
        TempDir folder;
        const std::string path = c.prepare(folder);
        // Stays empty when the load succeeds, so the one comparison at the end serves both
        // outcomes.
        std::string error;
        TStringList list;
        try {
            list.loadFromFile(path);
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        std::string expected = c.error;
        // The folder's text ends with its separator, which is why the rows write "<dir>link" with
        // nothing between. The 5 is the length of "<dir>"; the row for the device has no
        // placeholder and is left alone.
        if (const auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, folder.dir());
        EXPECT_EQ(error, expected);
    }
}

// All rows share one folder, prepared first because the paths and messages are built from it. No
// row may change it, as the last check shows.
TEST(TStringList, HostilePlacesToSave) {
    TempDir folder;
    folder.write("file", "a");
    fs::create_directory(folder.file("folder"));
    ::mkfifo(folder.file("pipe").c_str(), 0600);
    struct SaveCase {
        const char* name;
        std::string path;
        std::string error;
    };
    // The full device differs from the rest: it opens normally and fails only when bytes are
    // written, hence the other wording. The pipe's reason is what a non-blocking open for writing
    // gives when there is no reader.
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
    TStringList list;
    // The list needs a line, because an empty one has no bytes to write and the full device would
    // have nothing to refuse.
    list.insert(0, "a line");
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not every system has this device, and without it the row would test something else.
        if (c.path == "/dev/full" && !fs::exists(c.path)) continue;
        try {
            list.saveToFile(c.path);
            // Does not end the test, so the remaining places are still tried.
            ADD_FAILURE() << "saved";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
    // The refused saves must leave nothing behind: no "x" from the path cut at its NUL, no
    // "missing" folder and no partial file.
    EXPECT_EQ(testsupport::folderEntries(folder.path()),
              (std::vector<std::string>{"file", "folder/", "pipe"}));
}

} // namespace
