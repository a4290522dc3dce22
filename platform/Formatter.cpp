#include "Formatter.h"

#include "Exceptions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

[[noreturn]] void refuseFormat(std::string_view format) {
    throw Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Text is gathered here and handed to the string in one append: a formatted line costs one copy.
class LineBuffer {
public:
    explicit LineBuffer(std::string& out) : m_out(out) {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Room for n more characters; n must not exceed kRoom.
    char* reserve(std::size_t n) {
        if (m_used + n > kRoom) flush();
        return m_buffer + m_used;
    }
    void commit(char* end) { m_used = static_cast<std::size_t>(end - m_buffer); }
    void put(char c) {
        if (m_used == kRoom) flush();
        m_buffer[m_used++] = c;
    }
    void append(std::string_view text) {
        if (text.size() > kRoom) {
            flush();
            m_out.append(text);
            return;
        }
        char* p = reserve(text.size());
        std::memcpy(p, text.data(), text.size());
        commit(p + text.size());
    }
    void flush() {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

    static constexpr std::size_t kRoom = 256;

private:
    std::string& m_out;
    char m_buffer[kRoom];
    std::size_t m_used = 0;
};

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

void appendInteger(LineBuffer& out, std::int32_t value) {
    char* p = out.reserve(12);
    const auto result = std::to_chars(p, p + 12, value);
    out.commit(result.ptr);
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

void appendSpecial(LineBuffer& out, bool isNan, bool negative) {
    if (isNan)
        out.append(negative ? "-NAN" : "+NAN");
    else
        out.append(negative ? "-INF" : "+INF");
}

// Returns false, having written nothing, for a value of 2^52 and more.
bool appendFixed3(LineBuffer& out, double value) {
    if (!std::isfinite(value)) {
        appendSpecial(out, std::isnan(value), std::signbit(value));
        return true;
    }
    std::uint64_t thousandths = 0;
    if (!thousandthsOf(value, thousandths)) return false;
    // Below 2^52 the text takes at most a sign, 16 digits, the point and three decimals. It is written
    // in place, its length known first, so that no byte is stored twice.
    const std::uint64_t whole = thousandths / 1000;
    const auto fraction = static_cast<unsigned>(thousandths % 1000);
    std::size_t wholeDigits = 1;
    for (std::uint64_t bound = 10; wholeDigits < 16 && whole >= bound; bound *= 10)
        ++wholeDigits;
    // The sign shows whenever it is set, so a negative value that rounds to zero reads -0.000.
    const bool negative = std::signbit(value);
    char* const first = out.reserve(24);
    char* const point = first + (negative ? 1 : 0) + wholeDigits;
    *first = '-';
    writeDigitsBackwards(point, whole);
    point[0] = '.';
    point[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(point + 2, kDigitPairs + 2 * (fraction % 100), 2);
    out.commit(point + 4);
    return true;
}

void appendFixed3(LineBuffer& out, Extended value) {
    if (std::isnan(value) || std::isinf(value)) {
        appendSpecial(out, std::isnan(value), std::signbit(value));
        return;
    }
    // Most values are exact doubles of modest size; the rest take the library's exact routine.
    const auto asDouble = static_cast<double>(value);
    if (static_cast<Extended>(asDouble) == value && appendFixed3(out, asDouble)) return;
    // Room for the largest Extended in fixed notation (4933 digits) and its decimals.
    char buffer[4960];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    out.append(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

} // namespace

void appendFormat(std::string& out, std::string_view format, std::initializer_list<FormatArg> args) {
    LineBuffer line(out);
    // What was formatted before the fault still reaches out.
    const auto refuse = [&] {
        line.flush();
        refuseFormat(format);
    };
    auto arg = args.begin();
    const char* p = format.data();
    const char* const end = p + format.size();
    while (p != end) {
        if (*p != '%') {
            line.put(*p++);
            continue;
        }
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '%') {
            line.put('%');
            p += 2;
        } else if (kind == 'i') {
            if (arg == args.end() || !arg->isInteger()) refuse();
            appendInteger(line, (arg++)->integer());
            p += 2;
        } else if (kind == '0' && rest.starts_with("%0.3f")) {
            if (arg == args.end() || arg->isInteger()) refuse();
            if (!arg->isDouble() || !appendFixed3(line, arg->asDouble())) appendFixed3(line, arg->real());
            ++arg;
            p += 5;
        } else {
            refuse();
        }
    }
    line.flush();
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    appendFormat(out, format, args);
    return out;
}

} // namespace platform
