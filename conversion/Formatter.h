#pragma once

#include "NumberConversion.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace conversion {

// One argument of Format: "%i" takes an integer, "%0.3f" a floating-point number.
class FormatArg {
public:
    FormatArg(std::int32_t value) : m_kind(Kind::Integer), m_integer(value) {}
    FormatArg(Extended value) : m_kind(Kind::Extended), m_real(value) {}
    // Kept as a double, so that formatting it needs none of the wider type's slower arithmetic.
    FormatArg(double value) : m_kind(Kind::Double), m_double(value) {}
    FormatArg(float value) : FormatArg(static_cast<double>(value)) {}

    bool isInteger() const { return m_kind == Kind::Integer; }
    bool isDouble() const { return m_kind == Kind::Double; }
    std::int32_t integer() const { return m_integer; }
    double asDouble() const { return m_double; }
    Extended real() const { return m_kind == Kind::Double ? static_cast<Extended>(m_double) : m_real; }

private:
    enum class Kind { Integer, Double, Extended };
    Kind m_kind;
    // Only the member of the argument's kind is set.
    union {
        std::int32_t m_integer;
        double m_double;
        Extended m_real;
    };
};

// A printf-style formatter that knows "%i" and "%0.3f" (and "%%"), independent of the locale:
// - "%i": decimal, '-' for negatives, no padding;
// - "%0.3f": the exact binary value rounded to three decimals, ties to even, '.' as decimal point;
//   "-0.000" for a negative value that rounds to zero; "+INF", "-INF", "+NAN", "-NAN".
// Raises Exception on a format it does not know or an argument that does not match.
void appendFormat(std::string& out, std::string_view format, std::initializer_list<FormatArg> args);
std::string formatText(std::string_view format, std::initializer_list<FormatArg> args);

// The same two conversions for callers that lay out a line themselves, with no format to read: each
// writes at out, which has the room given, and returns the end of its text.
inline constexpr std::size_t kIntegerRoom = 11; // -2147483648
// A sign, the 309 digits before the point of the largest double, the point and three decimals.
inline constexpr std::size_t kFixed3Room = 314;
char* writeInteger(char* out, std::int32_t value);
char* writeFixed3(char* out, double value);

} // namespace conversion
