// The quick routines of the number conversions and the formatter against the C library's exact ones,
// over many values: the quick ones must give the same bits and the same text on every input.
#include "platform/Formatter.h"
#include "platform/NumberConversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printfFixed3(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

TEST(FormatFixed3, MatchesExactRoundingOnChosenValues) {
    struct Case {
        const char* why;
        double value;
    };
    const Case cases[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"tie, rounded to even below", 0.0625},
        {"tie, rounded to even above", 0.1875},
        {"just above a half thousandth", 0.0005},
        {"just below a half thousandth", 1.0005},
        {"negative rounding to zero", -0.0004},
        {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
        {"largest below 2^52", std::nextafter(0x1p52, 0.0)},
        {"2^52, beyond the quick range", 0x1p52},
        {"largest double", std::numeric_limits<double>::max()},
        {"the five-field marker", 9999.0},
        {"the no-value marker", -9999.0},
        {"a float value widened", static_cast<double>(22.7f)},
        {"carry into the integer part", 9.9995},
        {"carry into a new digit", 999.99951},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::formatText("%0.3f", {c.value}), printfFixed3(c.value));
    }
}

TEST(FormatFixed3, MatchesExactRoundingOnRandomDoubles) {
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        switch (i % 4) {
        case 0: // any finite bit pattern
            do
                value = std::bit_cast<double>(random());
            while (!std::isfinite(value));
            break;
        case 1: // the range of exposures and fractions, at every binary scale
            value = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 70) - 10);
            break;
        case 2: // exact ties at a thousandth: odd multiples of 1/2000 that binary can hold
            value =
                static_cast<double>(random() % 100000) / 1000 + 0.0625 * static_cast<double>(random() % 16);
            break;
        default: // means of 32-bit floats, as gap filling forms them
            value = static_cast<double>(static_cast<float>(random() % 400000) / 1000.0f) / 7.0;
            break;
        }
        if (random() & 1) value = -value;
        const std::string expected = printfFixed3(value);
        ASSERT_EQ(platform::formatText("%0.3f", {value}), expected) << std::hexfloat << value;
    }
}

// Means are Extended quotients, mostly not doubles: they take the wide path, or the quick one when
// they happen to be exact doubles.
TEST(FormatFixed3, MatchesExactRoundingOnExtendedQuotients) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 50000; ++i) {
        const auto sum = static_cast<float>(random() % 4000000) / 100.0f;
        const auto count = static_cast<double>(1 + random() % 31);
        const platform::Extended mean = static_cast<platform::Extended>(sum) / count;
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.3Lf", mean);
        ASSERT_EQ(platform::formatText("%0.3f", {mean}), expected) << static_cast<double>(mean);
    }
}

// The C library's conversion rounds correctly; a test program stays in the C locale it starts in.
platform::Extended strtoldInC(const std::string& text) {
    return std::strtold(text.c_str(), nullptr);
}

TEST(toExtended, MatchesExactRoundingOnRandomDecimals) {
    std::mt19937_64 random(42);
    for (int i = 0; i < 200000; ++i) {
        // 1 to 24 digits, so that both sides of the quick path's 18-digit limit are crossed, with the
        // separator anywhere, leading and trailing zeros included.
        const int digits = 1 + static_cast<int>(random() % 24);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text.push_back(static_cast<char>('0' + random() % (i % 3 == 0 ? 2 : 10)));
        if (random() % 8 != 0) text.insert(random() % (text.size() + 1), 1, '.');
        const std::string forC = text.front() == '.' ? "0" + text : text;
        ASSERT_EQ(platform::toExtended(text, '.'), strtoldInC(forC)) << text;
    }
}

} // namespace
