#include "conversion/TableCells.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

TEST(TableCells, NumbersAreNumbersOrEmptyAndTextIsQuotedOnlyWhenItMustBe) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Row {
        std::optional<double> number;
        const char* cell;
    };
    const Row numbers[] = {
        {1.0005, ",1.000"},  {-0.0001, ",-0.000"},
        {std::nullopt, ","}, {kInfinity, ","}, // no marker ever
        {-kInfinity, ","},   {std::numeric_limits<double>::quiet_NaN(), ","},
    };
    for (const Row& row : numbers) {
        SCOPED_TRACE(row.cell);
        std::string text;
        conversion::appendNumberCell(text, row.number);
        EXPECT_EQ(text, row.cell);
    }
    struct TextRow {
        const char* text;
        const char* cell;
    };
    const TextRow texts[] = {
        {"066037", ",066037"},
        {"", ","},
        {"a b", ",a b"},
        {"a,b", ",\"a,b\""},
        {"say \"hi\"", ",\"say \"\"hi\"\"\""},
        {"two\nlines", ",\"two\nlines\""},
    };
    for (const TextRow& row : texts) {
        SCOPED_TRACE(row.text);
        std::string text;
        conversion::appendTextCell(text, row.text);
        EXPECT_EQ(text, row.cell);
    }
    std::string date;
    conversion::appendDate(date, 1990, 2, 3);
    conversion::appendDate(date += ' ', 1990, 0);
    EXPECT_EQ(date, "1990-02-03 1990-00");
}

} // namespace
