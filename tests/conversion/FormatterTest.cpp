#include "conversion/Formatter.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using conversion::Extended;
using conversion::fixed3Text;

TEST(Formatter, FixedThreeDecimalsRoundTheExactBinaryValueTiesToEven) {
    struct Row {
        Extended value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {0.0005, "0.001"}, // the double lies just above the tie
        {1.0005, "1.000"}, // the double lies just below the tie
        {0.0625, "0.062"}, // an exact tie goes to the even digit
        {0.1875, "0.188"},
        {12.3456, "12.346"},
        {0, "0.000"},
        {-0.0004, "-0.000"}, // negative and rounding to zero keeps its sign
        {-9999, "-9999.000"},
        {1e20, "100000000000000000000.000"},
        {inf, "+INF"},
        {-inf, "-INF"},
        {nan, "+NAN"},
        {-nan, "-NAN"},
        // A mean held with the wider significand is rounded from its own exact value.
        {12.0625L + 1e-18L, "12.063"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(fixed3Text(row.value), row.expected);
    }
}

TEST(Formatter, FloatsAndDoublesAsTheirExactValues) {
    EXPECT_EQ(fixed3Text(1.0), "1.000");
    EXPECT_EQ(fixed3Text(22.7f), "22.700");
    EXPECT_EQ(fixed3Text(0.81), "0.810");
    char text[conversion::kIntegerRoom];
    EXPECT_EQ(std::string(text, conversion::writeInteger(text, -2147483647 - 1)), "-2147483648");
}

// The user's regional settings must not turn the decimal point into a comma.
TEST(Formatter, IgnoresTheLocale) {
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
    bool anyComma = false;
    for (const char* name : locales) {
        if (!std::setlocale(LC_ALL, name)) continue;
        anyComma = anyComma || std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        EXPECT_EQ(fixed3Text(2.5), "2.500") << name;
    }
    std::setlocale(LC_ALL, "C");
    if (!anyComma) GTEST_SKIP() << "no locale with a decimal comma installed";
}

// Against glibc's printf in the C locale, which rounds the exact binary value, on values of every size.
TEST(Formatter, AgreesWithCPrintfOnRandomDoubles) {
    std::setlocale(LC_ALL, "C");
    std::mt19937_64 random(7);
    char expected[512];
    for (int i = 0; i < 50000; ++i) {
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 80) - 40);
        const double value = (static_cast<double>(random() % 2000000) - 1000000) / 1024.0 * scale;
        std::snprintf(expected, sizeof expected, "%.3f", value);
        ASSERT_EQ(fixed3Text(value), expected) << value;
    }
}

// Short non-negative numbers take a way of their own: each length, and both sides of its limit.
TEST(Formatter, WriteIntegerAtEveryLengthLimit) {
    for (std::int32_t value : {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, -1, -9999, 2147483647}) {
        SCOPED_TRACE(value);
        char text[conversion::kIntegerRoom];
        const char* end = conversion::writeInteger(text, value);
        EXPECT_EQ(std::string(static_cast<const char*>(text), end), std::to_string(value));
    }
}

// The quick formatting against the C library's exact one, over many values: the same text on every input.
namespace {

std::string printfFixed3(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

TEST(Formatter, Fixed3MatchesExactRoundingOnChosenValues) {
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
        EXPECT_EQ(fixed3Text(c.value), printfFixed3(c.value));
    }
}

TEST(Formatter, Fixed3MatchesExactRoundingOnRandomDoubles) {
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
        ASSERT_EQ(fixed3Text(value), expected) << std::hexfloat << value;
    }
}

// Every thousandth from -20 to 20, the halfway point after it and the doubles either side of that point:
// the ties and near-ties of exposures and fractions, where a rounding rule shows.
TEST(Formatter, Fixed3MatchesExactRoundingAroundEveryThousandthAndHalfway) {
    for (int thousandths = -20000; thousandths <= 20000; ++thousandths) {
        const double halfway = (thousandths + 0.5) / 1000;
        for (double value :
             {thousandths / 1000.0, std::nextafter(halfway, -1.0), halfway, std::nextafter(halfway, 1.0)})
            ASSERT_EQ(fixed3Text(value), printfFixed3(value)) << std::hexfloat << value;
    }
}

// The edges of the quick way: where the whole part gets a fifth digit, where half a thousandth is no
// longer reached, and where a double has no fraction left.
TEST(Formatter, Fixed3MatchesExactRoundingAtTheQuickWaysEdges) {
    for (double edge : {9999.9995, 10000.0, 99999.9995, 0x1p-11, 0x1p-10, 0.0005, 0x1p52, 0x1p53, 0x1p63}) {
        double value = edge;
        for (int step = 0; step < 8; ++step)
            value = std::nextafter(value, 0.0);
        for (int step = 0; step < 16; ++step, value = std::nextafter(value, HUGE_VAL)) {
            ASSERT_EQ(fixed3Text(value), printfFixed3(value)) << std::hexfloat << value;
            ASSERT_EQ(fixed3Text(-value), printfFixed3(-value)) << std::hexfloat << value;
        }
    }
}

// Means are Extended quotients, mostly not doubles: they take the wide path, or the quick one when
// they happen to be exact doubles.
TEST(Formatter, Fixed3MatchesExactRoundingOnExtendedQuotients) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 50000; ++i) {
        const auto sum = static_cast<float>(random() % 4000000) / 100.0f;
        const auto count = static_cast<double>(1 + random() % 31);
        const conversion::Extended mean = static_cast<conversion::Extended>(sum) / count;
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.3Lf", mean);
        ASSERT_EQ(fixed3Text(mean), expected) << static_cast<double>(mean);
    }
}

} // namespace
