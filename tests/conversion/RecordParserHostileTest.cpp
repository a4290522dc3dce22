// ReadLine on hostile lines and column numbers: every line of any length and any bytes gives a value
// or a marker, or the conversion error naming its field; nothing else.
#include "conversion/RecordParser.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace std::string_literals;
using conversion::kFiveFields;
using conversion::kNoValue;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int32_t kUnset = -1; // no field can write a negative number

struct Columns {
    std::int32_t day = 5, month = 4, year = 3, value = 6;
};

struct LineCase {
    const char* name;
    std::string line;
    Columns columns;
    float result;
    std::int32_t day, month, year;
    std::string error = {};
};

TEST(ReadLine, HostileLines) {
    const std::string millionDigits(1'000'000, '9');
    const LineCase cases[] = {
        {"a million characters without a delimiter",
         std::string(1'000'000, 'x'),
         {},
         kNoValue,
         kUnset,
         kUnset,
         kUnset},
        {"a million delimiters", std::string(1'000'000, ','), {}, kNoValue, kUnset, kUnset, kUnset},
        {"a million-digit value overflows the float",
         "X,Y,2001,3,15," + millionDigits,
         {},
         kInfinity,
         15,
         3,
         2001},
        {"a million-digit fraction", "X,Y,2001,3,15,0." + millionDigits, {}, 1.0f, 15, 3, 2001},
        {"a value below the smallest float",
         "X,Y,2001,3,15,0." + std::string(100, '0') + "1",
         {},
         0.0f,
         15,
         3,
         2001},
        {"a million-digit year",
         "X,Y," + millionDigits + ",3,15,1",
         {},
         0,
         kUnset,
         kUnset,
         kUnset,
         "'" + millionDigits + "' is not a valid integer value"},
        {"NUL in the value", "X,Y,2001,3,15,2\0"s, {}, kNoValue, 15, 3, 2001},
        {"NUL in the year",
         "X,Y,20\0"
         "01,3,15,2"s,
         {},
         2.0f,
         15,
         3,
         kUnset},
        {"binary bytes in the fields never converted",
         "\xFF\xFE,\x80\x00,2001,3,15,22.5,\xC0"s,
         {},
         22.5f,
         15,
         3,
         2001},
        {"a CR left in the value", "X,Y,2001,3,15,22.5\r", {}, kNoValue, 15, 3, 2001},
        {"months 0 and 13 and a day of 99 pass as read", "X,Y,2001,13,99,1", {}, 1.0f, 99, 13, 2001},
        {"month 0", "X,Y,2001,0,1,1", {}, 1.0f, 1, 0, 2001},
        {"the largest column numbers",
         "1,2,3,4,5,6,7",
         {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
         kNoValue,
         kUnset,
         kUnset,
         kUnset},
        {"the smallest column numbers",
         "1,2,3,4,5,6,7",
         {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
         kNoValue,
         kUnset,
         kUnset,
         kUnset},
        {"a far value column still sees an empty field", "1,2,3,4,5,6,7,,9", {5, 4, 3, 8}, kNoValue, 5, 4, 3},
        {"all columns on one field", "1,2,3,4,5,6", {6, 6, 6, 6}, 6.0f, kUnset, kUnset, kUnset},
        {"five fields whatever the columns",
         "a,b,c,d,e",
         {INT_MIN, 0, 7, INT_MAX},
         kFiveFields,
         kUnset,
         kUnset,
         kUnset},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t day = kUnset, month = kUnset, year = kUnset;
        std::string error;
        float result = 0;
        try {
            result = conversion::ReadLine(c.line, c.columns.day, c.columns.month, c.columns.year,
                                          c.columns.value, day, month, year);
        } catch (const platform::ConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(year, c.year);
    }
}

} // namespace
