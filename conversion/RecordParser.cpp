#include "RecordParser.h"

#include "NumberConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace conversion {
namespace {

using detail::quickDecimal;
using detail::quickDigits;
using detail::ShortText;
using detail::shortTextOf;

// Every value from here up marks a day without an exposure.
constexpr float kGapThreshold = 9000.0f;

// The run's columns, numbered from 1. No field after the value's is ever cut.
constexpr int kYearField = 3;
constexpr int kMonthField = 4;
constexpr int kDayField = 5;
constexpr int kValueField = 6;

// Where the fields up to the value's end: at the delimiter after each, or at the end of the line.
struct Cut {
    int count = 0;
    std::array<std::size_t, kValueField> ends;

    std::string_view field(std::string_view line, int number) const {
        const std::size_t start = number == 1 ? 0 : ends[static_cast<std::size_t>(number - 2)] + 1;
        return {line.data() + start, ends[static_cast<std::size_t>(number - 1)] - start};
    }
};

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

[[gnu::noinline]] std::optional<std::int32_t> readUnusualDatePart(std::string_view field) {
    if (isNumber(field)) return toInt32(field);
    return std::nullopt;
}

inline void readDatePart(std::string_view line, std::string_view field, std::optional<std::int32_t>& part) {
    // The usual date field, one to four digits, is read at once.
    ShortText text{};
    std::uint32_t number = 0;
    if (shortTextOf(line.data(), field, text) && quickDigits(text, number))
        part = static_cast<std::int32_t>(number);
    else
        part = readUnusualDatePart(field);
}

// A value field other than a short decimal: a longer one, or a number the conversion may refuse. Kept
// apart, so that the usual field is read without what this one needs.
[[gnu::noinline]] bool readUnusualValue(std::string_view field, Extended& value) {
    if (quickDecimal(field, '.', value)) return true;
    if (!isNumber(field)) return false;
    value = toExtended(field, '.');
    return true;
}

// The layout fixes '.' as the decimal mark, whatever the user's settings.
void readValue(std::string_view line, std::string_view field, Record& record) {
    ShortText text{};
    Extended value = 0;
    if (!(shortTextOf(line.data(), field, text) && quickDecimal(text, '.', value)) &&
        !readUnusualValue(field, value))
        return;
    record.exposure = static_cast<float>(value);
    record.kind = record.exposure >= kGapThreshold ? ValueKind::Gap : ValueKind::Observed;
}

// The column rules, which both ways of cutting a line end in; `count` fields were cut, at most six.
// - A date field that is a number gives its date part; any other text gives none.
// - The value field that is a number gives the exposure; any other text, or a line too short to reach
//   it, gives no value; a line of exactly five fields has no value column.
// - "A number" is digits with at most two '.' anywhere; the conversions then refuse what is not an
//   integer (a date) or a decimal (a value) with an error. Fields are converted in their order, so
//   the error names the first field refused.
inline Record recordOf(std::string_view line, const Cut& cut) {
    Record record;
    if (cut.count >= kYearField) readDatePart(line, cut.field(line, kYearField), record.year);
    if (cut.count >= kMonthField) readDatePart(line, cut.field(line, kMonthField), record.month);
    if (cut.count >= kDayField) readDatePart(line, cut.field(line, kDayField), record.day);
    if (cut.count == kValueField - 1) record.kind = ValueKind::NoValueColumn;
    if (cut.count >= kValueField) readValue(line, cut.field(line, kValueField), record);
    return record;
}

// The delimiters among the first 64 bytes of a line, as bits: a block of 16 (or 8) bytes in a few
// instructions, where searching byte by byte was most of a line's cost.
#if defined(__SSE2__)
constexpr std::size_t kStride = 16;

std::uint64_t strideBits(const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
}
#else
constexpr std::size_t kStride = 8;

std::uint64_t strideBits(const char* p) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kStride; ++i)
        bits |= static_cast<std::uint64_t>(detail::isDelimiter(p[i])) << i;
    return bits;
}
#endif

constexpr std::size_t kFirstBytes = 64;

std::uint64_t firstDelimiters(std::string_view line) {
    const std::size_t size = line.size();
    if (size < kStride) {
        char padded[kStride] = {};
        if (size > 0) std::memcpy(padded, line.data(), size);
        return strideBits(padded);
    }
    // The last stride ends where the line or its first 64 bytes end, overlapping the one before it:
    // nothing is read past the end of the line.
    const std::size_t end = std::min(size, kFirstBytes);
    std::uint64_t bits = strideBits(line.data() + end - kStride) << (end - kStride);
    for (std::size_t i = 0; i + kStride < end; i += kStride)
        bits |= strideBits(line.data() + i) << i;
    return bits;
}

// Cuts the fields up to the value's and reads them; nextDelimiter() gives the position of each
// delimiter in turn, then the size of the line. A delimiter closes the field before it; the end of the
// line closes a last field only when the line does not end in a delimiter.
template <typename NextDelimiter>
inline Record cutAndRead(std::string_view line, NextDelimiter nextDelimiter) {
    Cut cut;
    for (std::size_t start = 0; start < line.size() && cut.count < kValueField;) {
        const std::size_t end = nextDelimiter();
        cut.ends[static_cast<std::size_t>(cut.count++)] = end;
        start = end + 1;
    }
    return recordOf(line, cut);
}

} // namespace

Record parseRecordLine(std::string_view line) {
    // One look at the first 64 bytes finds the delimiters that close the fields up to the value's,
    // unless a longer line has fewer of them there.
    std::uint64_t delimiters = firstDelimiters(line);
    if (line.size() > kFirstBytes && std::popcount(delimiters) < kValueField)
        return detail::parseRecordLinePlainly(line);
    return cutAndRead(line, [&] {
        if (delimiters == 0) return line.size();
        const auto at = static_cast<std::size_t>(std::countr_zero(delimiters));
        delimiters &= delimiters - 1;
        return at;
    });
}

namespace detail {

Record parseRecordLinePlainly(std::string_view line) {
    std::size_t at = 0;
    return cutAndRead(line, [&] {
        while (at < line.size() && !isDelimiter(line[at]))
            ++at;
        return at++;
    });
}

} // namespace detail

} // namespace conversion
