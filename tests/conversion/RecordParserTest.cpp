#include "conversion/RecordParser.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

using conversion::kFiveFields;
using conversion::kNoValue;
using conversion::ReadLine;

namespace {

// Date outputs start at this marker so that a row can tell "not written" from any real number.
constexpr std::int32_t kUnset = -1;

struct Date {
    std::int32_t year = kUnset, month = kUnset, day = kUnset;
    bool operator==(const Date&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Date& d) {
    return out << d.year << "-" << d.month << "-" << d.day;
}

float readWithRunColumns(const std::string& line, Date& date) {
    return ReadLine(line, 5, 4, 3, 6, date.day, date.month, date.year);
}

} // namespace

TEST(RecordParser, ReadsDatesAndValuesWithTheRunsColumns) {
    struct Row {
        const char* line;
        float result;
        Date date;
    };
    const Date written{2001, 3, 15};
    const Row rows[] = {
        {"X,Y,2001,3,15,22.7", 22.7f, written},
        {"X,Y,2001,3,15,", kFiveFields, written}, // five fields: the day has no value column
        {"X,Y,2001,3,15", kFiveFields, written},
        {"X,Y,2001,3,15,,", kNoValue, written}, // six fields, the sixth empty
        {"X,Y,2001,3,15,,Z", kNoValue, written},
        {"X,Y,2001,3,15,22.7,", 22.7f, written}, // a delimiter at the end opens no field
        {"X,Y,2001,3,15,22.7,Z", 22.7f, written},
        {"X;Y;2001;3;15;22.7", 22.7f, written},
        {"X,Y,2001/3/15,22.7", 22.7f, written}, // a slashed date fills three fields
        {"", kNoValue, {}},
        {",,,,,", kFiveFields, {}},
        {",,,,,,", kNoValue, {}},
        {"X,Y,2001,3,15, 22.7", kNoValue, written}, // nothing is trimmed
        {"X,Y,2001,3,15,22.7 ", kNoValue, written},
        {"X,Y,2001,3,15,-1", kNoValue, written},
        {"X,Y,2001,3,15,2e3", kNoValue, written},
        {"X,Y,2001,3,15,1.2.3.4", kNoValue, written}, // three dots fail the numeric test
        {"X,Y,2001,3,15,0.1", 0.1f, written},
        {"X,Y,007,3,15,1", 1.0f, {7, 3, 15}},
        {"X,Y,2147483647,3,15,1", 1.0f, {2147483647, 3, 15}},
        {"X,Y,,3,15,1", 1.0f, {kUnset, 3, 15}}, // an empty date field leaves its output alone
        {"X,Y,year,3,15,1", 1.0f, {kUnset, 3, 15}},
        {"X,Y,2001,-3,15,1", 1.0f, {2001, kUnset, 15}},
        {"X,Y,2001,13,99,1", 1.0f, {2001, 13, 99}}, // no range test here
        {"X,Y,2001,0,15,1", 1.0f, {2001, 0, 15}},
        {"X,Y,2001,3", kNoValue, {2001, 3, kUnset}},
        {"1,2,3,4,5,6,7,8", 6.0f, {3, 4, 5}},
        {"X,Y,2001,3,15,22.7,1.2.3", 22.7f, written}, // fields after the sixth are never converted
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Date date;
        EXPECT_EQ(readWithRunColumns(row.line, date), row.result);
        EXPECT_EQ(date, row.date);
    }
}

TEST(RecordParser, ConversionErrorsNameTheFieldAndKeepEarlierOutputs) {
    struct Row {
        const char* line;
        const char* message;
        Date date; // what was written before the error
    };
    const Row rows[] = {
        {"X,Y,2001.0,3,15,1", "'2001.0' is not a valid integer value", {}},
        {"X,Y,2147483648,3,15,1", "'2147483648' is not a valid integer value", {}},
        {"X,Y,2001,3,1.5,1", "'1.5' is not a valid integer value", {2001, 3, kUnset}},
        {"X,Y,2001,3,15,1.2.3", "'1.2.3' is not a valid floating point value", {2001, 3, 15}},
        {"X,Y,2001,3,15,.", "'.' is not a valid floating point value", {2001, 3, 15}},
        {"X,Y,2001,3,15,1..", "'1..' is not a valid floating point value", {2001, 3, 15}},
        // The decimal comma of some regional settings is never a decimal mark in a record.
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Date date;
        try {
            readWithRunColumns(row.line, date);
            ADD_FAILURE() << "no error";
        } catch (const platform::ConvertError& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        EXPECT_EQ(date, row.date);
    }
}

TEST(RecordParser, ColumnNumbersDecideWhichFieldsAreRead) {
    struct Row {
        const char* name;
        const char* line;
        std::int32_t dayColumn, monthColumn, yearColumn, valueColumn;
        float result;
        Date date;
    };
    const Row rows[] = {
        {"reordered columns", "15,3,2001,22.7", 1, 2, 3, 4, 22.7f, {2001, 3, 15}},
        {"year and day share field 3: year wins", "a,b,7,c,d,e", 3, 4, 3, 6, kNoValue, {7, kUnset, kUnset}},
        {"month and value share field 4: month wins",
         "a,b,c,8,d,e",
         5,
         4,
         3,
         4,
         kNoValue,
         {kUnset, 8, kUnset}},
        {"value and year share field 6: value wins", "a,b,c,d,e,9", 5, 4, 6, 6, 9.0f, {}},
        {"columns below 1 match nothing", "1,2,3,4,5,6", 0, -1, -5, 6, 6.0f, {}},
        {"a date column above 6 gets nothing", "1,2,3,4,5,6,7", 7, 4, 3, 6, 6.0f, {3, 4, kUnset}},
        {"a value column above 6 converts nothing", "1,2,3,4,5,6,7", 5, 4, 3, 7, kNoValue, {3, 4, 5}},
        {"but marks no value when its field fails", "1,2,3,4,5,6,x", 5, 4, 3, 7, kNoValue, {3, 4, 5}},
        {"five fields win over any value", "22.7,2,3,4,5", 5, 4, 3, 1, kFiveFields, {3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Date date;
        EXPECT_EQ(ReadLine(row.line, row.dayColumn, row.monthColumn, row.yearColumn, row.valueColumn,
                           date.day, date.month, date.year),
                  row.result);
        EXPECT_EQ(date, row.date);
    }
}
