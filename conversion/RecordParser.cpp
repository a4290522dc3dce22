#include "RecordParser.h"

#include "platform/NumberConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace conversion {
namespace {

enum class Column { None, Year, Month, Day, Value };

// The column rules:
// - Only the first six fields are read; a field feeds the column that has its number.
// - When columns share a number, the first of the field's row below that has it takes the field.
// - A date field that is a number sets its date part; any other text leaves the part as it was.
// - A value field that is a number gives the exposure; any other text (or no value field) gives
//   kNoValue, and a line of exactly five fields gives kFiveFields.
// - "A number" is digits with at most two '.' anywhere; the conversions then refuse what is not an
//   integer (a date) or a decimal (a value) with an error.
constexpr int kReadFields = 6;
constexpr std::array<std::array<Column, 4>, kReadFields> kPrecedence = {{
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 1
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 2
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 3
    {Column::Month, Column::Year, Column::Day, Column::Value}, // field 4
    {Column::Day, Column::Month, Column::Year, Column::Value}, // field 5
    {Column::Value, Column::Year, Column::Day, Column::Month}, // field 6
}};

using Targets = std::array<Column, kReadFields>;

// The column each of the first six fields feeds, by the rules above.
constexpr Targets targetsOf(std::int32_t day, std::int32_t month, std::int32_t year, std::int32_t value) {
    Targets targets{};
    targets.fill(Column::None);
    for (int field = 1; field <= kReadFields; ++field) {
        for (Column column : kPrecedence[static_cast<std::size_t>(field - 1)]) {
            const std::int32_t number = column == Column::Year    ? year
                                        : column == Column::Month ? month
                                        : column == Column::Day   ? day
                                                                  : value;
            if (number == field) {
                targets[static_cast<std::size_t>(field - 1)] = column;
                break;
            }
        }
    }
    return targets;
}

constexpr Targets kRunTargets = targetsOf(5, 4, 3, 6);

bool isNumber(std::string_view field) {
    if (field.empty()) return false;
    int dots = 0;
    for (char c : field) {
        if (c == '.') {
            if (++dots > 2) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

inline void readDate(std::string_view field, std::int32_t& part) {
    // The usual date field, up to nine digits, always fits and is read at once.
    if (!field.empty() && field.size() <= 9) {
        std::uint32_t number = 0;
        bool other = false;
        for (char c : field) {
            const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c) - '0');
            other |= digit > 9;
            number = number * 10 + digit;
        }
        if (!other) {
            part = static_cast<std::int32_t>(number);
            return;
        }
    }
    if (isNumber(field)) part = platform::toInt32(field);
}

float readValue(std::string_view field) {
    // The layout fixes '.' as the decimal mark, whatever the user's settings. The usual short decimal
    // converts in one go.
    if (platform::Extended quick = 0; platform::quickDecimal(field, '.', quick))
        return static_cast<float>(quick);
    if (!isNumber(field)) return kNoValue;
    return static_cast<float>(platform::toExtended(field, '.'));
}

// The delimiters of a line in order. They are found for 64 bytes at a time, a block of 16 (or 8)
// bytes in a few instructions, and then taken from the bits one by one: searching byte by byte was
// most of a line's cost.
class Delimiters {
public:
    explicit Delimiters(std::string_view line) : m_line(line) { load(0); }

    // The position of the next delimiter, or the size of the line when none is left.
    std::size_t next() {
        while (m_bits == 0) {
            if (m_base + 64 >= m_line.size()) return m_line.size();
            load(m_base + 64);
        }
        const std::size_t at = m_base + static_cast<std::size_t>(std::countr_zero(m_bits));
        m_bits &= m_bits - 1;
        return at;
    }

private:
#if defined(__SSE2__)
    static constexpr std::size_t kStride = 16;

    static std::uint64_t strideBits(const char* p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')),
                                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    }
#else
    static constexpr std::size_t kStride = 8;

    static std::uint64_t strideBits(const char* p) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < kStride; ++i)
            bits |= static_cast<std::uint64_t>(detail::isDelimiter(p[i])) << i;
        return bits;
    }
#endif

    // The delimiters among line[base, base + 64), as bits counted from base.
    void load(std::size_t base) {
        const std::size_t size = m_line.size();
        const std::size_t end = std::min(size, base + 64);
        m_base = base;
        m_bits = 0;
        for (std::size_t i = base; i < end; i += kStride) {
            std::uint64_t bits = 0;
            if (i + kStride <= size) {
                bits = strideBits(m_line.data() + i);
            } else if (size >= kStride) {
                // The line's last stride, less the bytes already seen: nothing is read past its end.
                bits = strideBits(m_line.data() + size - kStride) >> (kStride - (size - i));
            } else {
                char padded[kStride] = {};
                std::memcpy(padded, m_line.data() + i, size - i);
                bits = strideBits(padded);
            }
            m_bits |= bits << (i - base);
        }
    }

    std::string_view m_line;
    std::size_t m_base = 0;
    std::uint64_t m_bits = 0;
};

} // namespace

float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day, std::int32_t& month,
               std::int32_t& year) {
    const bool runColumns = dayColumn == 5 && monthColumn == 4 && yearColumn == 3 && valueColumn == 6;
    const Targets targets =
        runColumns ? kRunTargets : targetsOf(dayColumn, monthColumn, yearColumn, valueColumn);

    float value = kNoValue;
    int fields = 0;
    Delimiters delimiters(line);
    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    for (std::size_t start = 0; start < line.size() && fields < kReadFields;) {
        const std::size_t end = delimiters.next();
        const std::string_view field = line.substr(start, end - start);
        start = end + 1;
        switch (targets[static_cast<std::size_t>(fields++)]) {
        case Column::Year:
            readDate(field, year);
            break;
        case Column::Month:
            readDate(field, month);
            break;
        case Column::Day:
            readDate(field, day);
            break;
        case Column::Value:
            value = readValue(field);
            break;
        case Column::None:
            break;
        }
    }
    return fields == 5 ? kFiveFields : value;
}

} // namespace conversion
