#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace conversion {

// The engine's number widths, chosen here once:
// - float (32 bits): an exposure, a slot value, a month's reference and a month's running sum, rounded
//   after every addition. The outputs' digits come from values of this width, so a wider one would
//   change the files' bytes.
// - double: a ratio and its fraction, a month's day count, and what is formatted; it holds every float
//   exactly, so a division rounds only once.
// - Extended (a 64-bit significand): a decimal text as it is read, the sum of a month's slots and its
//   mean, so that each is rounded once, where it is stored as a float.
using Extended = long double;

// Decimal digits, optionally preceded by '+' or '-', as a 32-bit signed integer.
// Raises ConvertError "'<text>' is not a valid integer value" for anything else or out of range.
std::int32_t toInt32(std::string_view text);

// Digits, optionally the decimal separator and more digits (either run may be empty, not both),
// correctly rounded to Extended. Raises ConvertError "'<text>' is not a valid floating point value".
Extended toExtended(std::string_view text, char decimalSeparator = '.');

// The quickest readers, for the record parser and its tests: their public ways are toInt32 and toExtended.
namespace detail {

// toExtended's way for the usual short decimal: at most 18 digits with at most one separator among
// them. Gives the same value as toExtended and returns true for such a text; returns false, raising
// nothing, for any other.
bool quickDecimal(std::string_view text, char decimalSeparator, Extended& value);

// A text of one to four bytes held in one word, for the quickest readers: the four bytes of memory that
// end with the text, in order from the word's lowest byte (its last byte the highest). The bytes before
// the text count for nothing.
struct ShortText {
    std::uint32_t word;
    std::size_t length;
};

// The short text of text, which lies in memory that starts at begin: false when it is empty, longer
// than four bytes, or ends less than four bytes after begin.
inline bool shortTextOf(const char* begin, std::string_view text, ShortText& shortText) {
    const char* const end = text.data() + text.size();
    if (text.empty() || text.size() > 4 || end - begin < 4) return false;
    std::memcpy(&shortText.word, end - 4, 4);
    if constexpr (std::endian::native == std::endian::big) shortText.word = __builtin_bswap32(shortText.word);
    shortText.length = text.size();
    return true;
}

// A short text's bytes XOR '0', which makes a digit its value; the bytes before the text become zeros,
// leading zero digits.
inline std::uint32_t digitValues(ShortText text) {
    static constexpr std::uint32_t kTextBytes[] = {0, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u, 0xFFFFFFFFu};
    return (text.word ^ 0x30303030u) & kTextBytes[text.length];
}
// Every byte from 0 to 9: a byte above 9 reaches its high bit once 0x76 is added, one from 0x80 has it.
inline bool allDigits(std::uint32_t values) {
    return ((values | (values + 0x76767676u)) & 0x80808080u) == 0;
}
// The number of four digit values, the lowest byte leading: neighbours combine into pairs (in the first
// and third bytes), then one multiplication puts 100 times the first pair plus the second in the high half.
inline std::uint32_t numberOf(std::uint32_t values) {
    const std::uint32_t pairs = (values * 10 + (values >> 8)) & 0x00FF00FFu;
    return (pairs * (100u << 16 | 1u)) >> 16;
}

// One to four digits and nothing else, as a number; false for any other text.
inline bool quickDigits(ShortText text, std::uint32_t& value) {
    const std::uint32_t values = detail::digitValues(text);
    if (!detail::allDigits(values)) return false;
    value = detail::numberOf(values);
    return true;
}

// quickDecimal on a short text: the same answer and value.
bool quickDecimal(ShortText text, char decimalSeparator, Extended& value);

} // namespace detail

} // namespace conversion
