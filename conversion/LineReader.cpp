#include "LineReader.h"

#include "Errors.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace conversion {

using namespace platform;
namespace {

// Large enough that reading costs a system call per thousands of lines, small enough to stay in the
// processor's caches while its lines are parsed.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The longest byte-order mark.
constexpr std::size_t kMarkRoom = 3;

// The longest line a text may hold: no data line comes near it, and it bounds what one line can cost.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// A byte that ends a line or has no place in a text: a control character other than tab.
constexpr bool isBreakOrControl(unsigned char c) {
    return c < 0x20 && c != '\t';
}

// The first line break or control character in text[from, to), or to. Looked for 16 bytes at a step
// where the processor allows, so checking that the text is text costs no more than finding its breaks.
std::size_t findBreak(const std::string& text, std::size_t from, std::size_t to) {
    const char* const data = text.data();
#if defined(__SSE2__)
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    for (; to - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes);
        const auto bits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(bytes, tab), control)));
        if (bits != 0) return from + static_cast<std::size_t>(__builtin_ctz(bits));
    }
#endif
    while (from < to && !isBreakOrControl(static_cast<unsigned char>(data[from])))
        ++from;
    return from;
}

[[noreturn]] void raiseNotText(std::int64_t lineNumber, char c) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    NotTextError error(
        "Not a text file: line " + std::to_string(lineNumber) + " holds " +
        (c == '\0' ? std::string("a NUL byte") : "the control character " + std::string(code)));
    error.setLineNumber(lineNumber);
    throw error;
}

[[noreturn]] void raiseTooLong(std::int64_t lineNumber) {
    NotTextError error("Line " + std::to_string(lineNumber) + " is longer than 1 MiB");
    error.setLineNumber(lineNumber);
    throw error;
}

} // namespace

// Bytes already in memory, handed out as a file would.
class BytesSource final : public ByteSource {
public:
    explicit BytesSource(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min(size, m_bytes.size() - m_taken);
        std::memcpy(buffer, m_bytes.data() + m_taken, count);
        m_taken += count;
        return count;
    }
    std::size_t sizeHint() const override { return m_bytes.size(); }

private:
    std::string m_bytes;
    std::size_t m_taken = 0;
};

LineReader LineReader::fromFile(const std::string& path) {
    return fromSource(std::make_unique<InputFile>(path));
}

LineReader LineReader::fromBytes(std::string bytes) {
    return fromSource(std::make_unique<BytesSource>(std::move(bytes)));
}

LineReader LineReader::fromSource(std::unique_ptr<ByteSource> source) {
    LineReader reader;
    reader.m_source = std::move(source);
    reader.m_sizeHint = reader.m_source->sizeHint();
    reader.readStart();
    return reader;
}

void LineReader::readStart() {
    // A small file gets a buffer of its size (and a byte to see its end), not a whole chunk.
    m_text.resize(std::clamp(m_source->sizeHint() + 1, kMarkRoom, kChunk));
    // Enough bytes to see a mark, unless the file is shorter.
    while (m_end < kMarkRoom) {
        const std::size_t got = m_source->read(m_text.data() + m_end, m_text.size() - m_end);
        if (got == 0) break;
        m_end += got;
    }
    std::size_t markLength = 0;
    m_encoding = detectEncoding(std::string_view(m_text).substr(0, m_end), markLength);
    if (m_encoding == TextEncoding::Ansi) {
        if (m_end < kMarkRoom) m_source.reset(); // the whole file is read
        return;
    }
    // What follows the mark is decoded as it comes.
    m_raw.assign(m_text, markLength, m_end - markLength);
    m_rawEnd = m_raw.size();
    m_end = 0;
    decodeMore();
}

// Keeps the unread text, moved to the front, and adds what the file holds next.
void LineReader::readMore() {
    if (m_start > 0) {
        std::memmove(m_text.data(), m_text.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    if (m_encoding != TextEncoding::Ansi) {
        decodeMore();
        return;
    }
    // A buffer mostly taken by the unread text grows, so that every read stays large.
    if (m_text.size() - m_end < m_text.size() / 2) m_text.resize(2 * m_text.size());
    const std::size_t got = m_source->read(m_text.data() + m_end, m_text.size() - m_end);
    if (got == 0) m_source.reset();
    m_end += got;
}

// Reads a chunk of a marked text and appends its whole characters, as UTF-8, to the unread text. Only a
// chunk of the raw bytes and of the decoded text is held at a time: no copy of the whole text.
void LineReader::decodeMore() {
    if (m_raw.size() - m_rawEnd < kChunk / 2) m_raw.resize(m_rawEnd + kChunk);
    const std::size_t got = m_source->read(m_raw.data() + m_rawEnd, m_raw.size() - m_rawEnd);
    m_rawEnd += got;
    const bool atEnd = got == 0;
    const std::string_view raw(m_raw.data(), m_rawEnd);
    const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
    const bool wide = m_encoding != TextEncoding::Utf8;
    // At the end every byte must make a character; a cut one is refused.
    const std::size_t whole = atEnd  ? raw.size()
                              : wide ? wholeUtf16Length(raw, bigEndian)
                                     : wholeUtf8Length(raw);
    m_text.resize(m_end);
    if (wide) {
        appendUtf16AsUtf8(m_text, raw.substr(0, whole), bigEndian);
    } else {
        validateUtf8(raw.substr(0, whole));
        m_text.append(raw.substr(0, whole));
    }
    m_end = m_text.size();
    std::memmove(m_raw.data(), m_raw.data() + whole, m_rawEnd - whole);
    m_rawEnd -= whole;
    if (atEnd) {
        m_source.reset();
        m_raw = std::string();
    }
}

bool LineReader::next(std::string_view& line) {
    // The usual line: not too long, and its break is a CR or LF that is not the last byte read so far.
    const std::size_t lineEnd = findBreak(m_text, m_start, m_end);
    if (lineEnd + 1 < m_end && lineEnd - m_start <= kLongestLine &&
        (m_text[lineEnd] == '\r' || m_text[lineEnd] == '\n')) {
        handOut(lineEnd, line);
        return true;
    }
    return nextAfterAll(line);
}

bool LineReader::nextAfterAll(std::string_view& line) {
    for (;;) {
        const std::size_t lineEnd = findBreak(m_text, m_start, m_end);
        // Checked before more is read, so that a file without breaks never fills the memory; and before
        // the character that ends the search, so that a line says the same read whole or in chunks.
        if (lineEnd - m_start > kLongestLine) raiseTooLong(m_lines + 1);
        if (lineEnd < m_end && m_text[lineEnd] != '\r' && m_text[lineEnd] != '\n')
            raiseNotText(m_lines + 1, m_text[lineEnd]);
        const bool atEnd = m_source == nullptr;
        // A CR as the last byte read so far may be the first half of a CR LF.
        const bool complete = lineEnd + 1 < m_end || (lineEnd + 1 == m_end && m_text[lineEnd] == '\n');
        if (!complete && !atEnd) {
            readMore();
            continue;
        }
        if (lineEnd == m_end && m_start == m_end) return false;
        handOut(lineEnd, line);
        return true;
    }
}

void LineReader::handOut(std::size_t lineEnd, std::string_view& line) {
    line = std::string_view(m_text.data() + m_start, lineEnd - m_start);
    ++m_lines;
    m_start = lineEnd + 1;
    if (m_start < m_end && m_text[lineEnd] == '\r' && m_text[m_start] == '\n') ++m_start;
    // Past the end of the text only when it ended without a break.
    m_start = std::min(m_start, m_end);
}

void raiseListIndexError(std::int64_t index, std::int64_t count) {
    std::string message = "List index out of bounds (" + std::to_string(index) + ")";
    if (count == 0)
        message += ".  TStringList is empty";
    else
        message += ".  TStringList range is 0.." + std::to_string(count - 1);
    throw ListIndexError(message);
}

} // namespace conversion
