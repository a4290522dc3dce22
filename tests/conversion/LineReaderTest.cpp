// The line reader: lines cut as an editor shows them, marks and encodings, hostile bytes and hostile files
// refused with their messages, and the error for a text too short.
#include "conversion/LineReader.h"
#include "Lines.h"
#include "Portability.h"
#include "TestFiles.h"
#include "conversion/Errors.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using conversion::LineReader;
using platform::TextEncoding;
using testsupport::linesOf;
using testsupport::TempDir;

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kNoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page";

TEST(LineReader, CutsLinesAndDetectsTheMark) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        TextEncoding encoding;
    };
    const Row rows[] = {
        {"empty file", "", {}, TextEncoding::Ansi},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Ansi},
        {"LF and CR alone", "a\nb\rc", {"a", "b", "c"}, TextEncoding::Ansi},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}, TextEncoding::Ansi},
        {"empty lines inside stay", "a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}, TextEncoding::Ansi},
        {"a lone break", "\r\n", {""}, TextEncoding::Ansi},
        {"a tab is a character", "a\tb\n", {"a\tb"}, TextEncoding::Ansi},
        {"bytes kept as they are", "\xE9t\xE9\n", {"\xE9t\xE9"}, TextEncoding::Ansi},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\r\nx", {"h\xC3\xA9", "x"}, TextEncoding::Utf8},
        {"UTF-8 mark only", "\xEF\xBB\xBF", {}, TextEncoding::Utf8},
        {"UTF-16 LE", "\xFF\xFEh\0\xE9\0\r\0\n\0x\0"s, {"h\xC3\xA9", "x"}, TextEncoding::Utf16LE},
        {"UTF-16 BE", "\xFE\xFF\0h\xD8\x3D\xDE\x00\0\n"s, {"h\xF0\x9F\x98\x80"}, TextEncoding::Utf16BE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LineReader reader = LineReader::fromBytes(row.bytes);
        EXPECT_EQ(reader.encoding(), row.encoding);
        EXPECT_EQ(linesOf(std::move(reader)), row.lines);
    }
}

// Hands out its bytes one to seven at a time.
class Trickle final : public platform::ByteSource {
public:
    explicit Trickle(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, m_bytes.size() - m_taken, 1 + m_reads++ % 7});
        std::copy_n(m_bytes.data() + m_taken, count, buffer);
        m_taken += count;
        return count;
    }
    std::size_t sizeHint() const override { return 0; }

private:
    std::string m_bytes;
    std::size_t m_taken = 0;
    std::size_t m_reads = 0;
};

struct BytesCase {
    const char* name;
    std::string bytes;
    std::string error;                // empty when the bytes load
    std::vector<std::string> lines{}; // as loaded, in UTF-8
};

TEST(LineReader, HostileBytes) {
    const BytesCase cases[] = {
        {"empty", "", "", {}},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", "", {}},
        {"a UTF-16 mark alone", "\xFE\xFF", "", {}},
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
        {"UTF-16 BE with a surrogate pair", "\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n"s, "", {"\xF0\x9F\x98\x80"}},
        {"UTF-16 LE with pairs and breaks throughout",
         "\xFF\xFE"s +
             [] {
                 std::string units;
                 for (int i = 0; i < 40; ++i)
                     units += "\x3D\xD8\x00\xDEx\0\xE9\0\r\0\n\0"s;
                 return units;
             }(),
         "", std::vector<std::string>(40, "\xF0\x9F\x98\x80x\xC3\xA9")},
        {"UTF-8 with a mark and three- and four-byte characters throughout",
         "\xEF\xBB\xBF"s +
             [] {
                 std::string text;
                 for (int i = 0; i < 40; ++i)
                     text += "\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";
                 return text;
             }(),
         "", std::vector<std::string>(40, "\xE2\x82\xAC\xF0\x9F\x98\x80")},
        // A NUL or another control character is no text, however it is encoded.
        {"UTF-16 LE with NUL units", "\xFF\xFE\0\0a\0\0\0"s, "Not a text file: line 1 holds a NUL byte"},
        {"UTF-16 BE with an escape on line 2", "\xFE\xFF\0a\0\n\0\x1B"s,
         "Not a text file: line 2 holds the control character 0x1B"},
        // Without a mark every byte is a character of its own, however odd.
        {"invalid UTF-8 without a mark", "\x80\xFF\xC0\xAF\r\n", "", {"\x80\xFF\xC0\xAF"}},
        {"NUL bytes", "ab\r\na\0b\0\r\n\0"s, "Not a text file: line 2 holds a NUL byte"},
        {"a picture's header", "\x89PNG\r\n\x1A\n"s,
         "Not a text file: line 2 holds the control character 0x1A"},
        {"DEL and bytes above are characters", "a\x7F\x80\xFF\n", "", {"a\x7F\x80\xFF"}},
        {"a line of 1 MiB", "a\n" + std::string(1u << 20, 'x') + "\n", "", {"a", std::string(1u << 20, 'x')}},
        {"a line of 1 MiB and a byte", "a\n" + std::string((1u << 20) + 1, 'x'),
         "Line 2 is longer than 1 MiB"},
        {"CR-only line ends", "a\rb\r\rc", "", {"a", "b", "", "c"}},
        {"LF then CR is two breaks", "a\n\rb\n", "", {"a", "", "b"}},
        {"a mark that is not first is text",
         "a\r\n\xEF\xBB\xBF"
         "b",
         "",
         {"a", "\xEF\xBB\xBF"
               "b"}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and a few bytes at a time so that marks, characters and surrogate pairs are cut at
        // every place: the text decodes the same.
        for (const bool trickle : {false, true}) {
            SCOPED_TRACE(trickle ? "a few bytes at a time" : "whole");
            std::vector<std::string> lines;
            try {
                lines = linesOf(trickle ? LineReader::fromSource(std::make_unique<Trickle>(c.bytes))
                                        : LineReader::fromBytes(c.bytes));
            } catch (const platform::Exception& error) {
                EXPECT_EQ(error.what(), c.error);
                continue;
            }
            ASSERT_EQ(c.error, "") << "the bytes loaded";
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// A text too short for its data is told as the index of the line that is missing, with the range of
// the lines there are.
TEST(LineReader, ListIndexErrorNamesTheIndexAndTheRange) {
    struct Row {
        const char* name;
        std::int64_t index;
        std::int64_t count;
        const char* message;
    };
    const Row rows[] = {
        {"beyond two lines", 2, 2, "List index out of bounds (2).  TStringList range is 0..1"},
        {"beyond one line", 2, 1, "List index out of bounds (2).  TStringList range is 0..0"},
        {"no line at all", 2, 0, "List index out of bounds (2).  TStringList is empty"},
        {"negative index", -1, 1, "List index out of bounds (-1).  TStringList range is 0..0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            conversion::raiseListIndexError(row.index, row.count);
        } catch (const conversion::ListIndexError& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
}

// A file without a mark is read a chunk of 1 MiB at a time: breaks, CR LF pairs and lines across
// chunk ends must cut as the whole text does.
TEST(LineReader, FileReadInChunksCutsAsTheWholeText) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const auto padded = [](std::size_t length, const std::string& tail) {
        return std::string(length, 'x') + tail;
    };
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"CR LF split by the chunk end", padded(kChunk - 1, "\r\nb\r\n")},
        {"CR as the chunk's last byte, then a letter", padded(kChunk - 1, "\rb")},
        {"CR as the file's last byte at the chunk end", padded(kChunk - 1, "\r")},
        {"LF right after the chunk end", padded(kChunk, "\nb")},
        {"the longest line across a chunk end between short ones", "a\n" + padded(kChunk, "\nb\n")},
        {"CR breaks only, over several chunks",
         [] {
             std::string text;
             for (int i = 0; text.size() < 3 * kChunk; ++i)
                 text += std::to_string(i) + "\r";
             return text;
         }()},
        {"short file", "a"},
        {"a UTF-8 mark on a long file", "\xEF\xBB\xBF" + padded(kChunk - 1, "\r\nb")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        EXPECT_TRUE(linesOf(LineReader::fromFile(folder.write("in.csv", row.bytes))) ==
                    linesOf(LineReader::fromBytes(row.bytes)));
    }
}

TEST(LineReader, MillionsOfBreaksAndAMillionCharacterLine) {
    const std::vector<std::string> lines = linesOf(LineReader::fromBytes(
        std::string(1'000'000, '\r') + std::string(1'000'000, 'x') + "\n" + std::string(1'000'000, '\n')));
    ASSERT_EQ(lines.size(), 2'000'001u);
    EXPECT_EQ(lines[999'999], "");
    EXPECT_EQ(lines[1'000'000], std::string(1'000'000, 'x'));
    EXPECT_EQ(lines[2'000'000], "");
}

// Reading a file: every failure is "Cannot open file" with the path and the system's reason, and
// nothing blocks or reads without end.
struct LoadCase {
    const char* name;
    std::function<std::string(const TempDir&)> prepare; // gives the path to load
    std::string error;                                  // "<dir>" stands for the scratch folder
};

// Loads each case's path and checks the message ("" for a load that succeeds).
void checkLoads(const std::vector<LoadCase>& cases) {
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = c.prepare(folder);
        std::string error;
        try {
            linesOf(LineReader::fromFile(path));
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        std::string expected = c.error;
        if (const auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, folder.dir());
        EXPECT_EQ(error, expected);
    }
}

TEST(LineReader, HostileFilesToRead) {
    const std::vector<LoadCase> cases = {
        {"a missing file", [](const TempDir& f) { return f.file("gone.csv"); },
         "Cannot open file \"<dir>gone.csv\". No such file or directory"},
        {"a folder", [](const TempDir& f) { return f.dir() + "."; },
         "Cannot open file \"<dir>.\". Is a directory"},
        {"a path through a file",
         [](const TempDir& f) {
             f.write("file", "a");
             return f.file("file") + "/sub";
         },
         // Windows calls it a missing path.
         "Cannot open file \"<dir>file/sub\". "s +
             (testsupport::kOnWindows ? "No such file or directory" : "Not a directory")},
        // Read a chunk at a time, it is refused once a line passes the limit, not after the memory is full.
        {"eight MiB without a break",
         [](const TempDir& f) { return f.write("long.csv", std::string(8u << 20, 'x')); },
         "Line 1 is longer than 1 MiB"},
        {"a device without end",
         [](const TempDir&) { return testsupport::kOnWindows ? "NUL"s : "/dev/zero"s; },
         testsupport::kOnWindows ? "Cannot open file \"NUL\". Invalid argument"
                                 : "Cannot open file \"/dev/zero\". Invalid argument"},
        {"a NUL in the path",
         [](const TempDir& f) {
             f.write("data.csv", "a\r\n");
             return f.file("data.csv") + '\0' + "x";
         },
         "Cannot open file \"<dir>data.csv?x\". Invalid argument"},
    };
    checkLoads(cases);
}

TEST(LineReader, LinksAndPipesToRead) {
    SKIP_ON_WINDOWS("symbolic links, which the C++ library makes none of there, and named pipes");
    const std::vector<LoadCase> cases = {
        {"a dangling symbolic link",
         [](const TempDir& f) {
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
        {"a pipe without a writer",
         [](const TempDir& f) {
             testsupport::makeFifo(f.file("pipe"));
             return f.file("pipe");
         },
         "Cannot open file \"<dir>pipe\". Invalid argument"},
    };
    checkLoads(cases);
}

} // namespace
