#include "platform/NumberConversion.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

using platform::ConvertError;
using platform::Extended;
using platform::toExtended;
using platform::toInt32;

TEST(NumberConversion, StrToIntAcceptsDecimalIntegersInRange) {
    struct Row {
        const char* text;
        std::optional<std::int32_t> expected; // nullopt: refused
    };
    const Row rows[] = {
        {"0", 0},
        {"007", 7}, // leading zeros are allowed
        {"2001", 2001},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, // one above the largest 32-bit value
        {"99999999999999999999", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"+12", 12},
        {"2001.0", std::nullopt},
        {"1.", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.expected) {
            EXPECT_EQ(toInt32(row.text), *row.expected);
        } else {
            try {
                toInt32(row.text);
                ADD_FAILURE() << "accepted";
            } catch (const ConvertError& error) {
                EXPECT_EQ(error.what(), "'" + std::string(row.text) + "' is not a valid integer value");
            }
        }
    }
}

TEST(NumberConversion, StrToFloatAcceptsDigitsWithOneSeparator) {
    struct Row {
        const char* text;
        char separator;
        std::optional<Extended> expected;
    };
    const Row rows[] = {
        {"25.5", '.', 25.5L},
        {"25", '.', 25.0L},
        {"25.", '.', 25.0L},
        {".5", '.', 0.5L},
        {"000.250", '.', 0.25L},
        {".", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"1..2", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"1,5", '.', std::nullopt},
        // Under a comma separator a '.' is foreign and digits alone still read.
        {"22.7", ',', std::nullopt},
        {"22", ',', 22.0L},
        {"22,5", ',', 22.5L},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " with separator " + row.separator);
        if (row.expected) {
            EXPECT_EQ(toExtended(row.text, row.separator), *row.expected);
        } else {
            try {
                toExtended(row.text, row.separator);
                ADD_FAILURE() << "accepted";
            } catch (const ConvertError& error) {
                EXPECT_EQ(error.what(),
                          "'" + std::string(row.text) + "' is not a valid floating point value");
            }
        }
    }
}

// Every text must come out as the correctly rounded Extended, whether it takes the short-decimal path or
// the long one; glibc's conversion in the C locale is the reference.
TEST(NumberConversion, StrToFloatRoundsCorrectlyToExtended) {
    std::setlocale(LC_NUMERIC, "C");
    std::mt19937_64 random(42);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>('0' + random() % 10));
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string text =
            digits(static_cast<int>(random() % 22)) + "." + digits(static_cast<int>(random() % 32));
        if (text == ".") continue;
        SCOPED_TRACE(text);
        ASSERT_EQ(toExtended(text), std::strtold(text.c_str(), nullptr));
    }
    EXPECT_EQ(toExtended("0.000000000000000000000000000001"), 1e-30L);
    EXPECT_EQ(toExtended("123456789012345678901234567890"), 123456789012345678901234567890.0L);
}

TEST(NumberConversion, ExposureRoundsOnceToFloat) {
    // 0.1 as a float is the float nearest to 0.1, not the float nearest to the double 0.1.
    EXPECT_EQ(static_cast<float>(toExtended("0.1")), 0.1f);
    EXPECT_EQ(static_cast<float>(toExtended("22.7")), 22.7f);
}

// The quick way takes only what it can convert exactly as toExtended does, and declines the rest.
TEST(NumberConversion, QuickDecimalTakesShortDecimalsOnly) {
    struct Row {
        const char* text;
        bool taken;
    };
    const Row rows[] = {
        {"22.7", true},
        {"25", true},
        {"25.", true},
        {".5", true},
        {"000.000", true},
        {"123456789012345678", true},   // 18 digits
        {"1234567890123456789", false}, // 19 digits: the general way
        {"", false},                    // no digit
        {".", false},
        {"1.2.3", false}, // two separators: the general way raises the error
        {"..5", false},
        {"-1", false},
        {"1e3", false},
        {" 1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Extended value = -1;
        EXPECT_EQ(platform::quickDecimal(row.text, '.', value), row.taken);
        if (row.taken) {
            EXPECT_EQ(value, toExtended(row.text, '.'));
        }
    }
    Extended value = 0;
    EXPECT_FALSE(platform::quickDecimal("25", '5', value)) << "a digit as separator";
}
