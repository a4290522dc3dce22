/*
 * Feeds small byte strings to a line list and compares the lines, the encoding, the saved bytes
 * and the error texts with fixed expectations. Bytes usually enter through loaded() and come back
 * through linesOf() or saveToBytes(), so one input can be checked both as lines and as output. The
 * encoding found at load stays with the list and decides how it is saved. Each test builds its own
 * lists, so the tests can run in any order.
 */
#include "platform/StringList.h"
#include "TestFiles.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::TextEncoding;
using platform::TStringList;
using namespace std::string_literals;

namespace {

// Copies the lines out in index order, so that a mismatch prints the whole list and not just one
// line.
std::vector<std::string> linesOf(const TStringList& list) {
    std::vector<std::string> lines;
    for (TStringList::Index i = 0; i < list.count(); ++i)
        lines.emplace_back(list.get(i));
    return lines;
}

// Gives tests a filled list in one expression. An exception from the load passes straight through,
// which the test of undecodable bytes relies on.
TStringList loaded(std::string bytes) {
    TStringList list;
    list.loadFromBytes(std::move(bytes));
    return list;
}

} // namespace

TEST(StringList, LoadCutsLinesAndDetectsTheMark) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        TextEncoding encoding;
    };
    // A break ends a line and does not open another: "a\r\nb\r\n" is two lines, while "a\nb\rc"
    // still yields the unfinished "c". Lines are expected in UTF-8 after a mark, so the UTF-16
    // unit 00E9 becomes the bytes C3 A9.
    const Row rows[] = {
        {"empty file", "", {}, TextEncoding::Ansi},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Ansi},
        {"LF and CR alone", "a\nb\rc", {"a", "b", "c"}, TextEncoding::Ansi},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}, TextEncoding::Ansi},
        {"empty lines inside stay", "a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}, TextEncoding::Ansi},
        {"a lone break", "\r\n", {""}, TextEncoding::Ansi},
        {"NUL is a character", "a\0b\n"s, {"a\0b"s}, TextEncoding::Ansi},
        {"bytes kept as they are", "\xE9t\xE9\n", {"\xE9t\xE9"}, TextEncoding::Ansi},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\r\nx", {"h\xC3\xA9", "x"}, TextEncoding::Utf8},
        {"UTF-8 mark only", "\xEF\xBB\xBF", {}, TextEncoding::Utf8},
        {"UTF-16 LE", "\xFF\xFEh\0\xE9\0\r\0\n\0x\0"s, {"h\xC3\xA9", "x"}, TextEncoding::Utf16LE},
        {"UTF-16 BE", "\xFE\xFF\0h\xD8\x3D\xDE\x00\0\n"s, {"h\xF0\x9F\x98\x80"}, TextEncoding::Utf16BE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TStringList list = loaded(row.bytes);
        EXPECT_EQ(linesOf(list), row.lines);
        EXPECT_EQ(list.encoding(), row.encoding);
    }
}

TEST(StringList, UndecodableBytesAfterAMarkAreRefused) {
    const std::string rows[] = {
        "\xEF\xBB\xBF"
        "a\xFF"
        "b", // not UTF-8 at all
        "\xEF\xBB\xBF"
        "\xC0\xAF", // overlong
        "\xEF\xBB\xBF"
        "\xED\xA0\x80", // a surrogate written as UTF-8
        "\xEF\xBB\xBF"
        "\xE2\x82", // cut short at the end
        "\xFF\xFE"
        "a\0\x00\xDC"s, // a lone low surrogate
        "\xFF\xFE"
        "\x00\xD8"
        "a\0"s, // a high surrogate without its partner
        "\xFF\xFE"
        "a\0b"s, // an odd number of bytes
    };
    for (const std::string& bytes : rows) {
        // These rows have no names, so the trace shows the bytes themselves, with the unprintable
        // ones escaped.
        SCOPED_TRACE(testing::PrintToString(bytes));
        try {
            // The returned list is dropped, since only the exception matters.
            loaded(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const platform::EEncodingError& error) {
            EXPECT_STREQ(error.what(),
                         "No mapping for the Unicode character exists in the target multi-byte code page");
        }
    }
}

TEST(StringList, SaveWritesCrLfInTheEncodingFoundAtLoad) {
    struct Row {
        const char* name;
        std::string input;
        std::string saved;
    };
    // Every line gets a full CR LF in its own encoding. The big-endian row ends in a lone CR, 00
    // 0D, and is saved with 00 0D 00 0A.
    const Row rows[] = {
        {"plain bytes, LF ends", "a\nb", "a\r\nb\r\n"},
        {"UTF-8 keeps its mark", "\xEF\xBB\xBFh\xC3\xA9\n", "\xEF\xBB\xBFh\xC3\xA9\r\n"},
        {"UTF-16 LE round trip", "\xFF\xFEh\0\xE9\0\r\0\n\0"s, "\xFF\xFEh\0\xE9\0\r\0\n\0"s},
        {"UTF-16 BE with a pair", "\xFE\xFF\xD8\x3D\xDE\x00\0\r"s, "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(loaded(row.input).saveToBytes(), row.saved);
    }
    // A list built in memory is plain text without a mark.
    TStringList built;
    // The two bytes of the accented letter must come out unchanged, with no mark put before them.
    built.insert(0, "h\xC3\xA9");
    EXPECT_EQ(built.saveToBytes(), "h\xC3\xA9\r\n");
}

TEST(StringList, ReplaceAndInsertKeepEveryOtherLine) {
    TStringList list = loaded("one\r\ntwo\r\nthree\r\n");
    list.replace(1, "2");                        // shorter: written over the old text
    list.replace(0, "a much longer first line"); // longer: stored elsewhere
    list.insert(3, "four");                      // at count: appends
    // Moves every line up by one, after the replaced and appended lines are in place, so the order
    // is checked across all kinds of edit.
    list.insert(0, "zero");
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"zero", "a much longer first line", "2", "three", "four"}));
    EXPECT_EQ(list.saveToBytes(), "zero\r\na much longer first line\r\n2\r\nthree\r\nfour\r\n");
}

TEST(StringList, BadIndexNamesTheIndexAndTheRange) {
    struct Row {
        const char* name;
        std::string content;
        TStringList::Index index;
        bool insert;
        const char* message;
    };
    // The insert row uses 2 because 1, the count, would be a valid append. Its message still gives
    // the range of existing lines, 0..0.
    const Row rows[] = {
        {"get beyond two lines", "a\nb\n", 2, false,
         "List index out of bounds (2).  TStringList range is 0..1"},
        {"get beyond one line", "a\n", 2, false, "List index out of bounds (2).  TStringList range is 0..0"},
        {"get from an empty list", "", 2, false, "List index out of bounds (2).  TStringList is empty"},
        {"negative index", "a\n", -1, false, "List index out of bounds (-1).  TStringList range is 0..0"},
        {"insert past the end", "a\n", 2, true, "List index out of bounds (2).  TStringList range is 0..0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TStringList list = loaded(row.content);
        try {
            if (row.insert)
                list.insert(row.index, "x");
            else
                list.get(row.index);
            ADD_FAILURE() << "no error";
        } catch (const platform::EListError& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        // Each index is out of range for replace too, including the one from the insert row, as
        // the refused call added no line. Only the type is checked here.
        EXPECT_THROW(list.replace(row.index, "x"), platform::EListError);
    }
}

TEST(StringList, SaveToFileTruncatesAnExistingFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.csv");
    // The old text is far longer than the five bytes saved next, so a save that merely wrote over
    // the start would leave a tail for the comparison to catch.
    testsupport::writeFile(path, "old content that is longer than the new one\r\n");
    loaded("new\n").saveToFile(path);
    EXPECT_EQ(testsupport::readFile(path), "new\r\n");
}
