#include "RecordParser.h"

#include "platform/NumberConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace legacy {
namespace {

// The delimiters of a line are found a block of bytes at a time: a few instructions per block instead of
// a test and a branch per character, the parser's largest cost.
#if defined(__SSE2__)
constexpr std::size_t kStride = 16;

// A set bit for every delimiter among the 16 bytes at p, the first byte in bit 0.
std::uint64_t delimiterBits(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}
#else
constexpr std::size_t kStride = 8;

// A set bit for every delimiter among the eight bytes at p, the first byte in bit 0.
std::uint64_t delimiterBits(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // The high bit of each byte of x that is zero, exactly: no carry crosses a byte.
    const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & ~kLow7; };
    const std::uint64_t high =
        zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * ';')) | zeroBytes(w ^ (kOnes * '/'));
    // Gathers the eight high bits into the top byte, in order, then brings them down.
    return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}
#endif

// The delimiters among line[base, base + 64), as bits counted from base.
std::uint64_t delimiterMask(std::string_view line, std::size_t base) {
    const std::size_t size = line.size();
    const std::size_t end = std::min(size, base + 64);
    std::uint64_t mask = 0;
    for (std::size_t i = base; i < end; i += kStride) {
        std::uint64_t bits = 0;
        if (i + kStride <= size) {
            bits = delimiterBits(line.data() + i);
        } else if (size >= kStride) {
            // The last stride of the line, less the bytes already seen.
            bits = delimiterBits(line.data() + size - kStride) >> (kStride - (size - i));
        } else {
            char padded[kStride] = {};
            std::memcpy(padded, line.data() + i, size - i);
            bits = delimiterBits(padded);
        }
        mask |= bits << (i - base);
    }
    return mask;
}

// Digits and at most two '.', anywhere: the conversions decide what such a text is worth.
bool passesNumericTest(std::string_view field) {
    if (field.empty()) return false;
    int dots = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9') continue;
        if (c == '.' && dots < 2) {
            ++dots;
            continue;
        }
        return false;
    }
    return true;
}

struct Columns {
    std::int32_t day, month, year, value;
};

enum class Target { None, Year, Month, Day, Value };

// When two columns share a number, the first one in this order for the field takes it; numeric
// fields after the sixth are passed over.
Target targetOf(std::int64_t number, const Columns& c) {
    switch (number) {
    case 1:
    case 2:
    case 3:
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        break;
    case 4:
        if (c.month == number) return Target::Month;
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        break;
    case 5:
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        if (c.year == number) return Target::Year;
        break;
    case 6:
        if (c.value == number) return Target::Value;
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        return Target::None;
    default:
        return Target::None;
    }
    return c.value == number ? Target::Value : Target::None;
}

class LineReader {
public:
    LineReader(const Columns& columns, std::int32_t& day, std::int32_t& month, std::int32_t& year)
        : m_columns(columns), m_day(day), m_month(month), m_year(year) {}

    void handleField(std::string_view field, std::int64_t number, Target target) {
        switch (target) {
        case Target::None:
            // Only a value column beyond the sixth field gets here with a field of its own.
            if (number == m_columns.value && !passesNumericTest(field)) m_result = kNoValue;
            break;
        case Target::Year:
            readInteger(field, number, m_year);
            break;
        case Target::Month:
            readInteger(field, number, m_month);
            break;
        case Target::Day:
            readInteger(field, number, m_day);
            break;
        case Target::Value:
            // The usual short decimal passes the numeric test and converts in one go.
            if (platform::Extended quick = 0; platform::quickDecimal(field, '.', quick))
                m_result = static_cast<float>(quick);
            else if (!passesNumericTest(field))
                m_result = kNoValue;
            else // the record layout fixes '.' as the decimal mark, whatever the user's settings
                m_result = static_cast<float>(platform::toExtended(field, '.'));
            break;
        }
    }

    // Up to nine digits always fit, so the usual date field needs no range test.
    void handleDateField(std::string_view field, std::int64_t number, Target target) {
        std::uint32_t value = 0;
        bool digitsOnly = !field.empty() && field.size() <= 9;
        for (char c : field) {
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
            digitsOnly = digitsOnly && digit <= 9;
            value = value * 10 + digit;
        }
        if (!digitsOnly) {
            handleField(field, number, target);
            return;
        }
        (target == Target::Year    ? m_year
         : target == Target::Month ? m_month
                                   : m_day) = static_cast<std::int32_t>(value);
    }

    float result() const { return m_result; }

private:
    void readInteger(std::string_view field, std::int64_t number, std::int32_t& output) {
        if (!passesNumericTest(field)) {
            if (number == m_columns.value) m_result = kNoValue;
            return;
        }
        output = platform::toInt32(field);
    }

    const Columns& m_columns;
    std::int32_t& m_day;
    std::int32_t& m_month;
    std::int32_t& m_year;
    float m_result = kNoValue;
};

// The run's own columns on a line of one block. A line has as many fields as delimiters, plus one
// when it does not end in a delimiter; field n ends at delimiter n (or at the end of the line), so
// the fields are cut straight from the delimiter bits and handled left to right.
float readRunColumns(std::string_view line, LineReader& reader) {
    std::uint64_t delimiters = delimiterMask(line, 0);
    // Only the first six delimiters matter: beyond them the line has more than five fields.
    std::array<std::size_t, 6> ends{};
    int counted = 0;
    for (std::size_t& end : ends) {
        counted += delimiters != 0 ? 1 : 0;
        end = delimiters != 0 ? static_cast<std::size_t>(std::countr_zero(delimiters)) : line.size();
        delimiters &= delimiters - 1;
    }
    const int fields = counted + (detail::isDelimiter(line.back()) ? 0 : 1);
    const auto field = [&](int number) {
        const std::size_t start = number == 1 ? 0 : ends[number - 2] + 1;
        return std::string_view(line.data() + start, ends[number - 1] - start);
    };
    // Fields 1 and 2 are no column's, and fields after the sixth can change nothing.
    if (fields >= 3) reader.handleDateField(field(3), 3, Target::Year);
    if (fields >= 4) reader.handleDateField(field(4), 4, Target::Month);
    if (fields >= 5) reader.handleDateField(field(5), 5, Target::Day);
    if (fields == 5) return kFiveFields;
    if (fields >= 6) reader.handleField(field(6), 6, Target::Value);
    return reader.result();
}

} // namespace

float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day, std::int32_t& month,
               std::int32_t& year) {
    if (line.empty()) return kNoValue;
    const Columns columns{dayColumn, monthColumn, yearColumn, valueColumn};
    LineReader reader(columns, day, month, year);
    if (line.size() <= 64 && yearColumn == 3 && monthColumn == 4 && dayColumn == 5 && valueColumn == 6)
        return readRunColumns(line, reader);

    std::array<Target, 7> targets{};
    for (std::int64_t number = 1; number <= 6; ++number)
        targets[number] = targetOf(number, columns);
    const std::int64_t lastColumn = std::max({dayColumn, monthColumn, yearColumn, valueColumn});
    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    std::int64_t fields = 0;
    std::size_t start = 0;
    const auto closeField = [&](std::size_t fieldEnd) {
        const std::int64_t number = ++fields;
        const Target target = number <= 6 ? targets[static_cast<std::size_t>(number)] : Target::None;
        // A field that no column asks for is never looked at.
        if (target == Target::None && number != valueColumn) return;
        const std::string_view field = line.substr(start, fieldEnd - start);
        if (target == Target::Year || target == Target::Month || target == Target::Day)
            reader.handleDateField(field, number, target);
        else
            reader.handleField(field, number, target);
    };
    for (std::size_t base = 0; base < line.size(); base += 64) {
        for (std::uint64_t mask = delimiterMask(line, base); mask != 0; mask &= mask - 1) {
            const std::size_t delimiter = base + static_cast<std::size_t>(std::countr_zero(mask));
            closeField(delimiter);
            start = delimiter + 1;
            // Past the sixth field and every column, the fields that follow can change nothing.
            if (fields >= 6 && fields >= lastColumn) return reader.result();
        }
    }
    if (start < line.size()) closeField(line.size());
    return fields == 5 ? kFiveFields : reader.result();
}

} // namespace legacy
