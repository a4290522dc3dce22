#include "Formatter.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace conversion {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A number below 10,000, such as a date part or the whole part of an exposure or a fraction, written
// forwards from the table of digit pairs; returns the end of its text.
char* writeBelow10000(char* out, std::uint32_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    if (v < 100) {
        std::memcpy(out, kDigitPairs + 2 * v, 2);
        return out + 2;
    }
    if (v < 1000) {
        *out = static_cast<char>('0' + v / 100);
        std::memcpy(out + 1, kDigitPairs + 2 * (v % 100), 2);
        return out + 3;
    }
    std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
    return out + 4;
}

// The point and three decimals of each thousandth, ".000" to ".999", stored in one move.
constexpr auto kPointAndDecimals = [] {
    std::array<std::array<char, 4>, 1000> texts{};
    for (int i = 0; i < 1000; ++i)
        texts[static_cast<std::size_t>(i)] = {'.', static_cast<char>('0' + i / 100),
                                              static_cast<char>('0' + i / 10 % 10),
                                              static_cast<char>('0' + i % 10)};
    return texts;
}();

// A finite double below 2^52 as value * 1000 rounded to an integer, ties to even, computed exactly:
// value = mantissa * 2^-shift, and mantissa * 1000 stays below 2^63. Returns false for larger values,
// infinities and NaNs.
bool thousandthsOf(double value, std::uint64_t& thousandths) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);
    if (shift <= 0) return false;
    if (shift >= 64) {
        // Below 2^-11 (zero and the subnormals too): less than half a thousandth.
        thousandths = 0;
        return true;
    }
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t scaled = mantissa * 1000;
    // Just under a half is added, and one more when the part kept is odd: a rest above a half carries,
    // and an exact half carries only to an even result.
    const std::uint64_t belowHalf = (std::uint64_t{1} << (shift - 1)) - 1;
    thousandths = (scaled + belowHalf + ((scaled >> shift) & 1)) >> shift;
    return true;
}

// The point and three decimals, from 0 to 999 thousandths.
char* writePointAndDecimals(char* out, std::uint32_t decimals) {
    std::memcpy(out, kPointAndDecimals[decimals].data(), 4);
    return out + 4;
}

char* writeSpecial(char* out, bool isNan, bool negative) {
    const char* text = isNan ? (negative ? "-NAN" : "+NAN") : (negative ? "-INF" : "+INF");
    std::memcpy(out, text, 4);
    return out + 4;
}

// Values beyond the quick routine: the library's exact one, given room for the longest text it can
// write for the value's type.
char* writeFixed3Generally(char* out, std::size_t room, Extended value) {
    return std::to_chars(out, out + room, value, std::chars_format::fixed, 3).ptr;
}

// The longest "%0.3f" text of an Extended: 4933 digits before the point.
constexpr std::size_t kExtendedFixed3Room = 4960;

// Most Extended values are exact doubles and take the double's way.
char* writeFixed3Extended(char* out, Extended value) {
    if (std::isnan(value) || std::isinf(value))
        return writeSpecial(out, std::isnan(value), std::signbit(value));
    const auto asDouble = static_cast<double>(value);
    if (static_cast<Extended>(asDouble) == value) return writeFixed3(out, asDouble);
    return writeFixed3Generally(out, kExtendedFixed3Room, value);
}

// What the quick way leaves: infinities, NaNs and values from 2^52 up.
[[gnu::noinline]] char* writeFixed3Rarely(char* out, double value) {
    if (!std::isfinite(value)) return writeSpecial(out, std::isnan(value), std::signbit(value));
    return writeFixed3Generally(out, kFixed3Room, value);
}

// From 10,000 up: a whole part of five digits or more (below 2^52, at most 16).
[[gnu::noinline]] char* writeLargeFixed3(char* out, std::uint64_t thousandths) {
    return writePointAndDecimals(std::to_chars(out, out + 16, thousandths / 1000).ptr,
                                 static_cast<std::uint32_t>(thousandths % 1000));
}

} // namespace

char* writeInteger(char* out, std::int32_t value) {
    if (value >= 0 && value < 10000) return writeBelow10000(out, static_cast<std::uint32_t>(value));
    return std::to_chars(out, out + kIntegerRoom, value).ptr;
}

char* writeFixed3(char* out, double value) {
    std::uint64_t thousandths = 0;
    if (!thousandthsOf(value, thousandths)) return writeFixed3Rarely(out, value);
    // The sign shows whenever it is set, so a negative value that rounds to zero reads -0.000.
    *out = '-';
    out += std::signbit(value) ? 1 : 0;
    constexpr std::uint64_t kBelow10000 = 10000 * 1000;
    if (thousandths >= kBelow10000) return writeLargeFixed3(out, thousandths);
    // 32 bits hold the rest, and divide faster.
    const auto small = static_cast<std::uint32_t>(thousandths);
    return writePointAndDecimals(writeBelow10000(out, small / 1000), small % 1000);
}

std::string fixed3Text(Extended value) {
    char text[kExtendedFixed3Room];
    return std::string(text, writeFixed3Extended(text, value));
}

} // namespace conversion
