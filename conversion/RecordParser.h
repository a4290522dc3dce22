#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace conversion {

// What a record line says about its day's exposure.
enum class ValueKind : std::uint8_t {
    Observed,      // a value below the gap threshold
    Gap,           // a value at or above it: the day's exposure is missing
    NoValue,       // the value field is missing, empty or not a plain decimal number
    NoValueColumn, // the line has exactly five fields, ending after its date; a gap as well
};

// One record line as read: the kind of its value, the exposure when the line gave one (Observed and
// Gap), and each date part the line wrote. A date field that is not a number writes nothing, so the
// day keeps that part of the line before it.
struct Record {
    ValueKind kind = ValueKind::NoValue;
    float exposure = 0;
    std::optional<std::int32_t> day;
    std::optional<std::int32_t> month;
    std::optional<std::int32_t> year;

    bool gaveExposure() const { return kind == ValueKind::Observed || kind == ValueKind::Gap; }
    bool isGap() const { return kind == ValueKind::Gap || kind == ValueKind::NoValueColumn; }
    bool operator==(const Record&) const = default;
};

// Reads one record line: fields cut at ',', ';' and '/', the year, month and day in fields 3, 4 and 5,
// the exposure in field 6, rounded to a 32-bit float. Raises ConvertError for a numeric
// field the conversions refuse (such as 1.2 as a year), naming the first such field.
Record parseRecordLine(std::string_view line);

namespace detail {
// parseRecordLine without its shortcut for the usual short line: the reference it is tested against.
Record parseRecordLinePlainly(std::string_view line);

constexpr bool isDelimiter(char c) {
    return c == ',' || c == ';' || c == '/';
}
} // namespace detail

} // namespace conversion
