// parseRecordLine on arbitrary bytes, checked against a plain model of the record layout: same kind,
// exposure and date parts, same error text.
//
// Input: the record line.
#include "conversion/Errors.h"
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

struct Outcome {
    conversion::Record record;
    std::string error;
};

// The record layout as written down, without any of the engine's shortcuts: the year, month and day
// in fields 3, 4 and 5, the value in field 6, a gap from 9000 up.
Outcome modelParse(std::string_view line) {
    Outcome outcome;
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
    conversion::Record& record = outcome.record;
    std::optional<std::int32_t>* const dateParts[] = {&record.year, &record.month, &record.day};
    for (std::size_t i = 2; i < std::min<std::size_t>(fields.size(), 6); ++i) {
        const std::string_view field = fields[i];
        if (!passesNumericTest(field)) continue;
        if (i == 5) {
            const auto dots = std::count(field.begin(), field.end(), '.');
            if (dots == 2 || field == ".") {
                outcome.error = "'" + std::string(field) + "' is not a valid floating point value";
                return outcome;
            }
            record.exposure = static_cast<float>(std::strtold(std::string(field).c_str(), nullptr));
            record.kind =
                record.exposure >= 9000 ? conversion::ValueKind::Gap : conversion::ValueKind::Observed;
        } else {
            std::int64_t value = 0;
            for (char c : field) {
                value = c == '.' ? INT64_MAX : value * 10 + (c - '0');
                if (value > INT32_MAX) break;
            }
            if (value > INT32_MAX) {
                outcome.error = "'" + std::string(field) + "' is not a valid integer value";
                return outcome;
            }
            *dateParts[i - 2] = static_cast<std::int32_t>(value);
        }
    }
    if (fields.size() == 5) record.kind = conversion::ValueKind::NoValueColumn;
    return outcome;
}

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "parseRecordLine differs from the model in %s for a line of %zu bytes\n", what,
                 line.size());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    Outcome actual;
    try {
        actual.record = conversion::parseRecordLine(line);
    } catch (const conversion::ConvertError& error) {
        actual.error = error.what();
    }
    const Outcome expected = modelParse(line);
    if (actual.error != expected.error) fail("the error", line);
    if (!expected.error.empty()) return 0;
    const conversion::Record& a = actual.record;
    const conversion::Record& e = expected.record;
    if (a.day != e.day || a.month != e.month || a.year != e.year) fail("the date", line);
    if (a.kind != e.kind) fail("the kind", line);
    if (a.gaveExposure() &&
        std::bit_cast<std::uint32_t>(a.exposure) != std::bit_cast<std::uint32_t>(e.exposure))
        fail("the exposure", line);
    return 0;
}
