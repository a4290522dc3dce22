#pragma once

#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace conversion {

// Reads a text line by line. A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE (the lines come
// as UTF-8 text); without one the bytes are taken as they are. Lines end at CR LF, LF or CR, and a
// break at the very end adds no empty line.
//
// The text is read and decoded a chunk at a time, so that it is never held whole, however large;
// bytes that cannot be decoded are refused (EncodingError) when the reading reaches them.
//
// Only text is taken: a line holding a NUL or another control character than tab raises NotTextError
// "Not a text file: line N holds ...", and a line longer than 1 MiB raises NotTextError "Line N is longer
// than 1 MiB", each with its line number, before the reader holds more than about that much of it.
class LineReader {
public:
    static LineReader fromFile(const std::string& path);
    // The same on bytes already in memory, and on any other source of bytes.
    static LineReader fromBytes(std::string bytes);
    static LineReader fromSource(std::unique_ptr<platform::ByteSource> source);

    platform::TextEncoding encoding() const { return m_encoding; }
    // The size its source gave for itself when the reading began, 0 when it knew none.
    std::size_t sizeHint() const { return m_sizeHint; }
    // The next line, without its break, valid until the next call; false after the last line.
    bool next(std::string_view& line);

private:
    LineReader() = default;
    void readStart();
    void readMore();
    void decodeMore();
    // next() for every line the usual case leaves: at the end of what was read, odd or too long.
    [[gnu::noinline]] bool nextAfterAll(std::string_view& line);
    // Gives the line that ends at lineEnd and moves past its break.
    void handOut(std::size_t lineEnd, std::string_view& line);

    std::unique_ptr<platform::ByteSource> m_source; // null once the whole text is in m_text
    std::string m_text;
    std::size_t m_start = 0; // of the next line
    std::size_t m_end = 0;   // of the text read so far
    // Bytes of a marked text read but not yet decoded: a character cut by the end of a read.
    std::string m_raw;
    std::size_t m_rawEnd = 0;
    std::int64_t m_lines = 0; // handed out so far
    std::size_t m_sizeHint = 0;
    platform::TextEncoding m_encoding = platform::TextEncoding::Ansi;
};

// Raises ListIndexError "List index out of bounds (<index>)" with the range of a text of count lines: what
// users have always been shown for a file too short to hold data.
[[noreturn]] void raiseListIndexError(std::int64_t index, std::int64_t count);

} // namespace conversion
