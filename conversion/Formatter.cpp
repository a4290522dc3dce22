#include "Formatter.h"

#include "platform/Exceptions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace conversion {
namespace {

[[noreturn]] void refuseFormat(std::string_view format) {
    throw platform::Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v's decimal digits backwards, two at a time, ending at end; returns the first digit.
char* writeDigitsBackwards(char* end, std::uint64_t v) {
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * v, 2);
        return end;
    }
    *--end = static_cast<char>('0' + v);
    return end;
}

// A finite double below 2^52 as value * 1000 rounded to an integer, ties to even, computed exactly:
// value = mantissa * 2^-shift, and mantissa * 1000 stays below 2^63. Returns false for larger values.
bool thousandthsOf(double value, std::uint64_t& thousandths) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent != 0) mantissa |= std::uint64_t{1} << 52;
    const int shift = 1075 - (exponent == 0 ? 1 : exponent);
    if (shift <= 0) return false;
    const std::uint64_t scaled = mantissa * 1000;
    if (shift >= 64) {
        // Below 2^63 / 2^64: less than half a thousandth.
        thousandths = 0;
        return true;
    }
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    thousandths = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    return true;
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

} // namespace

char* writeInteger(char* out, std::int32_t value) {
    // Days, months and years: short non-negative numbers, laid out from the table of digit pairs.
    if (value >= 0 && value < 10000) {
        const auto v = static_cast<std::uint64_t>(value);
        const std::size_t length = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
        writeDigitsBackwards(out + length, v);
        return out + length;
    }
    return std::to_chars(out, out + kIntegerRoom, value).ptr;
}

char* writeFixed3(char* out, double value) {
    if (!std::isfinite(value)) return writeSpecial(out, std::isnan(value), std::signbit(value));
    std::uint64_t thousandths = 0;
    if (!thousandthsOf(value, thousandths)) return writeFixed3Generally(out, kFixed3Room, value);
    // Below 2^52 the text takes at most a sign, 16 digits, the point and three decimals. It is written
    // in place, its length known first, so that no byte is stored twice.
    const std::uint64_t whole = thousandths / 1000;
    const auto fraction = static_cast<unsigned>(thousandths % 1000);
    std::size_t wholeDigits = 1;
    for (std::uint64_t bound = 10; wholeDigits < 16 && whole >= bound; bound *= 10)
        ++wholeDigits;
    // The sign shows whenever it is set, so a negative value that rounds to zero reads -0.000.
    const bool negative = std::signbit(value);
    char* const point = out + (negative ? 1 : 0) + wholeDigits;
    *out = '-';
    writeDigitsBackwards(point, whole);
    point[0] = '.';
    point[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(point + 2, kDigitPairs + 2 * (fraction % 100), 2);
    return point + 4;
}

void appendFormat(std::string& out, std::string_view format, std::initializer_list<FormatArg> args) {
    // Each number is written here first; what was formatted before a fault still reaches out.
    char number[kExtendedFixed3Room];
    const auto appendNumber = [&](const char* end) {
        out.append(number, static_cast<std::size_t>(end - number));
    };
    auto arg = args.begin();
    for (std::size_t p = 0; p < format.size();) {
        if (format[p] != '%') {
            out.push_back(format[p++]);
            continue;
        }
        const std::string_view directive = format.substr(p);
        if (directive.starts_with("%%")) {
            out.push_back('%');
            p += 2;
        } else if (directive.starts_with("%i") && arg != args.end() && arg->isInteger()) {
            appendNumber(writeInteger(number, (arg++)->integer()));
            p += 2;
        } else if (directive.starts_with("%0.3f") && arg != args.end() && !arg->isInteger()) {
            appendNumber(arg->isDouble() ? writeFixed3(number, arg->asDouble())
                                         : writeFixed3Extended(number, arg->real()));
            ++arg;
            p += 5;
        } else {
            refuseFormat(format);
        }
    }
}

std::string formatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    appendFormat(out, format, args);
    return out;
}

} // namespace conversion
