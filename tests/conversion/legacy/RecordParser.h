#pragma once

#include <cstdint>
#include <string_view>

namespace legacy {

// Returned instead of an exposure: the line has no usable value (empty line, or a value field that is
// missing, empty or not a plain decimal number).
inline constexpr float kNoValue = -9999.0f;
// Returned for a line of exactly five fields: the day ends after its date, with no value column.
inline constexpr float kFiveFields = 9999.0f;

// Reads one record line, cut into fields at ',', ';' and '/' (numbered from 1), and returns the
// exposure of the value column rounded to a 32-bit float, or one of the markers above. A date output
// is written only when its field is a plain decimal number; otherwise it keeps the caller's value.
// Raises platform::ConvertError for a numeric field the conversions refuse (such as 1.2 as a year).
float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day, std::int32_t& month,
               std::int32_t& year);

namespace detail {
constexpr bool isDelimiter(char c) {
    return c == ',' || c == ';' || c == '/';
}
} // namespace detail

} // namespace legacy
