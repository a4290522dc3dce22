// ReadLine on arbitrary bytes with arbitrary column numbers, checked against a plain model of the
// record layout: same result, same outputs, same error text.
//
// Input: the record line, then four bytes that choose the day, month, year and value columns (each a
// signed byte; 127 and -128 stand for the extremes of a 32-bit column number).
#include "conversion/RecordParser.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::int32_t columnFromByte(std::uint8_t byte) {
    const auto value = static_cast<std::int8_t>(byte);
    if (value == INT8_MAX) return INT32_MAX;
    if (value == INT8_MIN) return INT32_MIN;
    return value;
}

bool isDelimiter(char c) {
    return c == ',' || c == ';' || c == '/';
}

bool passesNumericTest(std::string_view field) {
    if (field.empty()) return false;
    int dots = 0;
    for (char c : field) {
        if (c == '.' && ++dots <= 2) continue;
        if (c < '0' || c > '9') return false;
    }
    return true;
}

struct Record {
    float result;
    std::int32_t day, month, year;
    std::string error;
};

// The record layout as written down, without any of the engine's shortcuts.
Record modelReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
                     std::int32_t yearColumn, std::int32_t valueColumn, Record record) {
    record.result = conversion::kNoValue;
    if (line.empty()) return record;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t p = 0; p < line.size(); ++p) {
        if (isDelimiter(line[p])) {
            fields.push_back(line.substr(start, p - start));
            start = p + 1;
        } else if (p + 1 == line.size()) {
            fields.push_back(line.substr(start));
        }
    }
    enum Target { Year, Month, Day, Value };
    const std::int32_t columns[] = {yearColumn, monthColumn, dayColumn, valueColumn};
    const std::vector<Target> orders[] = {{Year, Day, Month, Value}, {Year, Day, Month, Value},
                                          {Year, Day, Month, Value}, {Month, Year, Day, Value},
                                          {Day, Month, Year, Value}, {Value, Year, Day, Month}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        const auto n = static_cast<std::int64_t>(i + 1);
        if (!passesNumericTest(field)) {
            if (n == valueColumn) record.result = conversion::kNoValue;
            continue;
        }
        if (n > 6) continue;
        for (Target target : orders[i]) {
            if (columns[target] != n) continue;
            if (target == Value) {
                const auto dots = std::count(field.begin(), field.end(), '.');
                if (dots == 2 || field == ".") {
                    record.error = "'" + std::string(field) + "' is not a valid floating point value";
                    return record;
                }
                record.result = static_cast<float>(std::strtold(std::string(field).c_str(), nullptr));
            } else {
                std::int64_t value = 0;
                for (char c : field) {
                    value = c == '.' ? INT64_MAX : value * 10 + (c - '0');
                    if (value > INT32_MAX) break;
                }
                if (value > INT32_MAX) {
                    record.error = "'" + std::string(field) + "' is not a valid integer value";
                    return record;
                }
                (target == Year    ? record.year
                 : target == Month ? record.month
                                   : record.day) = static_cast<std::int32_t>(value);
            }
            break;
        }
    }
    if (fields.size() == 5) record.result = conversion::kFiveFields;
    return record;
}

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "ReadLine differs from the model in %s for a line of %zu bytes\n", what,
                 line.size());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string_view line(reinterpret_cast<const char*>(data), size - 4);
    const std::int32_t dayColumn = columnFromByte(data[size - 4]);
    const std::int32_t monthColumn = columnFromByte(data[size - 3]);
    const std::int32_t yearColumn = columnFromByte(data[size - 2]);
    const std::int32_t valueColumn = columnFromByte(data[size - 1]);

    // Outputs start at values no field can produce, so that an unwritten output shows.
    Record actual{0, -1, -2, -3, {}};
    try {
        actual.result = conversion::ReadLine(line, dayColumn, monthColumn, yearColumn, valueColumn,
                                             actual.day, actual.month, actual.year);
    } catch (const platform::ConvertError& error) {
        actual.error = error.what();
    }
    const Record expected =
        modelReadLine(line, dayColumn, monthColumn, yearColumn, valueColumn, Record{0, -1, -2, -3, {}});
    if (actual.error != expected.error) fail("the error", line);
    if (actual.day != expected.day || actual.month != expected.month || actual.year != expected.year)
        fail("the date", line);
    if (expected.error.empty() &&
        std::bit_cast<std::uint32_t>(actual.result) != std::bit_cast<std::uint32_t>(expected.result))
        fail("the result", line);
    return 0;
}
