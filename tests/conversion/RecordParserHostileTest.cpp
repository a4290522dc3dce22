// parseRecordLine on hostile lines: every line of any length and any bytes gives a record, or the
// conversion error naming its field; nothing else.
#include "conversion/RecordParser.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
using conversion::Record;
using conversion::ValueKind;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::nullopt_t kAbsent = std::nullopt;

struct LineCase {
    const char* name;
    std::string line;
    Record record;
    std::string error = {};
};

TEST(ParseRecordLine, HostileLines) {
    const std::string millionDigits(1'000'000, '9');
    const LineCase cases[] = {
        {"a million characters without a delimiter", std::string(1'000'000, 'x'), {}},
        {"a million delimiters", std::string(1'000'000, ','), {}},
        {"a million-digit value overflows the float: a gap",
         "X,Y,2001,3,15," + millionDigits,
         {ValueKind::Gap, kInfinity, 15, 3, 2001}},
        {"a million-digit fraction",
         "X,Y,2001,3,15,0." + millionDigits,
         {ValueKind::Observed, 1.0f, 15, 3, 2001}},
        {"a value below the smallest float",
         "X,Y,2001,3,15,0." + std::string(100, '0') + "1",
         {ValueKind::Observed, 0.0f, 15, 3, 2001}},
        {"a million-digit year",
         "X,Y," + millionDigits + ",3,15,1",
         {},
         "'" + millionDigits + "' is not a valid integer value"},
        {"NUL in the value", "X,Y,2001,3,15,2\0"s, {ValueKind::NoValue, 0, 15, 3, 2001}},
        {"NUL in the year",
         "X,Y,20\0"
         "01,3,15,2"s,
         {ValueKind::Observed, 2.0f, 15, 3, kAbsent}},
        {"binary bytes in the fields never converted",
         "\xFF\xFE,\x80\x00,2001,3,15,22.5,\xC0"s,
         {ValueKind::Observed, 22.5f, 15, 3, 2001}},
        {"a CR left in the value", "X,Y,2001,3,15,22.5\r", {ValueKind::NoValue, 0, 15, 3, 2001}},
        {"months 0 and 13 and a day of 99 pass as read",
         "X,Y,2001,13,99,1",
         {ValueKind::Observed, 1.0f, 99, 13, 2001}},
        {"month 0", "X,Y,2001,0,1,1", {ValueKind::Observed, 1.0f, 1, 0, 2001}},
        {"the value past the first 64 bytes",
         std::string(70, 'x') + ",Y,2001,3,15,22.5",
         {ValueKind::Observed, 22.5f, 15, 3, 2001}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Record record;
        try {
            record = conversion::parseRecordLine(c.line);
        } catch (const platform::ConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(record.kind, c.record.kind);
            EXPECT_EQ(record.exposure, c.record.exposure);
            EXPECT_EQ(record.day, c.record.day);
            EXPECT_EQ(record.month, c.record.month);
            EXPECT_EQ(record.year, c.record.year);
        }
    }
}

} // namespace
