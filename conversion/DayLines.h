#pragma once

#include "Formatter.h"
#include "WriteBehind.h"
#include "platform/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The day lines of both outputs, laid out, and the writer that hands them to their files.
namespace conversion::detail {

// A day's date as the lines write it.
struct LineDate {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
};

// A day's line: three dates, two numbers of up to kFixed3Room, their commas and the break.
inline constexpr std::size_t kDayLineRoom = 3 * (kIntegerRoom + 1) + 2 * (kFixed3Room + 1) + 2;

// Gathers output lines and hands them to their file a chunk at a time, in the file's encoding. Behind,
// the file takes each chunk on a thread of its own while the next one is gathered; what it raises is
// raised at the next flush or at finish.
class ChunkWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    ChunkWriter(Sink sink, platform::TextEncoding encoding, bool behind = false);
    // Room for n bytes (at most kDayLineRoom), to be followed by advance().
    char* room(std::size_t n) {
        if (kChunk - m_used < n) flush();
        return m_chunk.get() + m_used;
    }
    void advance(const char* end) { m_used = static_cast<std::size_t>(end - m_chunk.get()); }
    void writeLine(std::string_view text);
    void flush();
    // The last chunk handed over and taken by the file.
    void finish();

private:
    void writeOut(std::string_view text);

    // A full chunk holds at least half a MiB, which a file takes as it is, without copying it into a
    // buffer of its own.
    static constexpr std::size_t kChunk = (std::size_t{1} << 19) + kDayLineRoom;
    Sink m_sink;
    platform::TextEncoding m_encoding;
    std::unique_ptr<char[]> m_chunk;
    std::size_t m_used = 0;
    std::string m_wide;
    // Behind only: the chunk the file is taking, and the thread it takes it on (last, so that it ends
    // before the chunks it reads go).
    std::unique_ptr<char[]> m_taken;
    std::unique_ptr<WriteBehind> m_behind;
};

// The "month,year," of a day's line, laid out again only when either changes: most lines repeat the
// month and year of the line before.
class MonthAndYearText {
public:
    char* write(char* out, std::int32_t month, std::int32_t year) {
        if (m_length == 0 || month != m_month || year != m_year) layOut(month, year);
        // The whole buffer, whose size is known, in a few moves; a copy of the text's own length is a call.
        std::memcpy(out, m_text, sizeof m_text);
        return out + m_length;
    }

private:
    void layOut(std::int32_t month, std::int32_t year) {
        char* p = writeInteger(m_text, month);
        *p++ = ',';
        p = writeInteger(p, year);
        *p++ = ',';
        m_length = static_cast<std::size_t>(p - m_text);
        m_month = month;
        m_year = year;
    }

    char m_text[2 * (kIntegerRoom + 1)] = {};
    std::size_t m_length = 0; // none laid out yet
    std::int32_t m_month = 0;
    std::int32_t m_year = 0;
};

// "%i,%i,%i,%0.3f,%0.3f" and "%i,%i,%i,%0.3f" of day, month, year, (value,) fraction: the combined line is
// laid out once, and the cloud cover line copied from its date and fraction.
[[gnu::always_inline]] inline void writeDayLines(ChunkWriter& cloudCover, ChunkWriter& combined,
                                                 MonthAndYearText& monthAndYear, const LineDate& date,
                                                 float value, double fraction) {
    char* const line = combined.room(kDayLineRoom);
    char* p = writeInteger(line, date.day);
    *p++ = ',';
    p = monthAndYear.write(p, date.month, date.year);
    const auto dateLength = static_cast<std::size_t>(p - line);
    p = writeFixed3(p, value);
    *p++ = ',';
    char* const fractionStart = p;
    p = writeFixed3(p, fraction);
    *p++ = '\r';
    *p++ = '\n';
    combined.advance(p);
    char* q = cloudCover.room(kDayLineRoom);
    std::memcpy(q, line, dateLength);
    q += dateLength;
    std::memcpy(q, fractionStart, static_cast<std::size_t>(p - fractionStart));
    cloudCover.advance(q + (p - fractionStart));
}

} // namespace conversion::detail
