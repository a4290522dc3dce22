#include "conversion/NumberConversion.h"
#include "Errors.h"
#include "conversion/Errors.h"
#include "platform/Exceptions.h"

#include "Portability.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using conversion::ConvertError;
using conversion::Extended;
using conversion::toExtended;
using conversion::toInt32;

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
            EXPECT_EQ(testsupport::messageOf<ConvertError>([&] { toInt32(row.text); }),
                      std::string("'").append(row.text).append("' is not a valid integer value"));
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
            EXPECT_EQ(testsupport::messageOf<ConvertError>([&] { toExtended(row.text, row.separator); }),
                      std::string("'").append(row.text).append("' is not a valid floating point value"));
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
        EXPECT_EQ(conversion::detail::quickDecimal(row.text, '.', value), row.taken);
        if (row.taken) {
            EXPECT_EQ(value, toExtended(row.text, '.'));
        }
    }
    Extended value = 0;
    EXPECT_FALSE(conversion::detail::quickDecimal("25", '5', value)) << "a digit as separator";
}

// The word readers of a short text against the byte-by-byte ones, on every text of one to four bytes
// drawn from digits and the bytes that must stop them, each behind bytes that would change its number.
TEST(NumberConversion, ShortTextReadersAgreeWithTheByteByByteWayOnEveryShortText) {
    const std::string alphabet = "0123456789.,/:\x80\xff";
    const std::string before = "9.9,";
    std::string text;
    int taken = 0;
    const auto check = [&] {
        const std::string memory = before + text;
        const std::string_view view(memory.data() + before.size(), text.size());
        conversion::detail::ShortText shortText{};
        ASSERT_TRUE(conversion::detail::shortTextOf(memory.data(), view, shortText)) << text;
        const bool allDigits = text.find_first_not_of("0123456789") == std::string::npos;
        std::uint32_t number = 0;
        ASSERT_EQ(conversion::detail::quickDigits(shortText, number), allDigits) << text;
        if (allDigits) {
            ASSERT_EQ(static_cast<std::int32_t>(number), toInt32(text)) << text;
        }
        for (char separator : {'.', ','}) {
            Extended expected = -1;
            Extended value = -2;
            const bool quick = conversion::detail::quickDecimal(text, separator, expected);
            ASSERT_EQ(conversion::detail::quickDecimal(shortText, separator, value), quick)
                << text << " " << separator;
            if (quick) {
                ASSERT_EQ(value, expected) << text;
            }
            taken += quick ? 1 : 0;
        }
    };
    for (std::size_t length = 1; length <= 4; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            text.clear();
            for (std::size_t digit : digits)
                text.push_back(alphabet[digit]);
            check();
            if (HasFatalFailure()) return;
            std::size_t position = 0;
            while (position < length && ++digits[position] == alphabet.size())
                digits[position++] = 0;
            if (position == length) break;
        }
    }
    EXPECT_GT(taken, 20000) << "most texts of digits and one separator are short decimals";
}

TEST(NumberConversion, ShortTextNeedsOneToFourBytesWithFourBeforeItsEnd) {
    const std::string memory = "12345";
    const std::string_view all(memory);
    conversion::detail::ShortText text{};
    EXPECT_TRUE(conversion::detail::shortTextOf(memory.data(), all.substr(1, 4), text));
    EXPECT_TRUE(conversion::detail::shortTextOf(memory.data(), all.substr(3, 1), text));
    EXPECT_FALSE(conversion::detail::shortTextOf(memory.data(), all.substr(0, 3), text)) << "ends 3 bytes in";
    EXPECT_FALSE(conversion::detail::shortTextOf(memory.data(), all.substr(0, 5), text)) << "five bytes";
    EXPECT_FALSE(conversion::detail::shortTextOf(memory.data(), all.substr(4, 0), text)) << "empty";
    Extended value = 0;
    ASSERT_TRUE(conversion::detail::shortTextOf(memory.data(), all.substr(1, 4), text));
    EXPECT_FALSE(conversion::detail::quickDecimal(text, '3', value)) << "a digit as separator";
}

namespace {

// 2^-16446 * odd, written out exactly: odd * 5^16446 / 10^16446, a point halfway between two of the
// smallest Extended values and, with its 11,496 significant digits, among the longest such points.
std::string halfwayBelowTheSmallest(unsigned odd) {
    constexpr int kPower = 16446;
    // Base 10^9 limbs, least significant first, multiplied up step by step.
    std::vector<std::uint64_t> limbs{odd};
    const auto multiply = [&](std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (std::uint64_t& limb : limbs) {
            const std::uint64_t product = limb * factor + carry;
            limb = product % 1000000000;
            carry = product / 1000000000;
        }
        for (; carry != 0; carry /= 1000000000)
            limbs.push_back(carry % 1000000000);
    };
    for (int i = 0; i < kPower / 13; ++i)
        multiply(1220703125); // 5^13
    for (int i = 0; i < kPower % 13; ++i)
        multiply(5);
    std::string digits = std::to_string(limbs.back());
    for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
        const std::string part = std::to_string(*limb);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return "0." + std::string(kPower - digits.size(), '0') + digits;
}

} // namespace

// A text with more digits than can decide its value still converts correctly: the digits past the
// deciding ones only tell that the number lies a little above (or below) a point halfway between two
// Extended values. Each far-off digit here sits a million places in.
TEST(NumberConversion, ToExtendedDecidesLongTextsCorrectly) {
    const Extended smallest = std::ldexp(Extended{1}, -16445);
    const std::string fiveHalves = halfwayBelowTheSmallest(5);
    std::string justBelowThreeHalves = halfwayBelowTheSmallest(3);
    justBelowThreeHalves.back() = static_cast<char>(justBelowThreeHalves.back() - 1);
    justBelowThreeHalves += std::string(1000000, '9');
    const std::string far(1000000, '0');
    struct Row {
        const char* name;
        std::string text;
        Extended expected;
    };
    const Row rows[] = {
        {"2^64 + 1: a tie, to the even 2^64", "18446744073709551617", std::ldexp(Extended{1}, 64)},
        {"2^64 + 1 and a far-off 1: up", "18446744073709551617." + far + "1",
         std::ldexp(Extended{1}, 64) + 2},
        {"just below 1.5 smallest: down", justBelowThreeHalves, smallest},
        {"2.5 smallest: a tie, to the even 2", fiveHalves, 2 * smallest},
        {"2.5 smallest and a far-off 1: up", fiveHalves + far + "1", 3 * smallest},
        {"a million-digit integer: beyond the range", "1" + far, HUGE_VALL},
        {"a million zeros, then a 1: below the range", "0." + far + "1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toExtended(row.text), row.expected);
    }
}

// An exact tie below the smallest normal value that rounds up to a power of two.
TEST(NumberConversion, ToExtendedRoundsTiesBelowTheNormalRangeToEven) {
    SKIP_ON_WINDOWS("mingw-w64's strtold rounds 1.5, 3.5, 7.5... times the smallest Extended to the smallest "
                    "normal one; a float, as the engine keeps a value, is 0 either way");
    const Extended smallest = std::ldexp(Extended{1}, -16445);
    EXPECT_EQ(toExtended(halfwayBelowTheSmallest(3)), 2 * smallest);
    EXPECT_EQ(toExtended(halfwayBelowTheSmallest(7)), 4 * smallest);
}

// The quick conversion against the C library's exact one, over many values: the same bits on every input.
namespace {

// The C library's conversion rounds correctly; a test program stays in the C locale it starts in.
conversion::Extended strtoldInC(const std::string& text) {
    return std::strtold(text.c_str(), nullptr);
}

TEST(NumberConversion, ToExtendedMatchesExactRoundingOnRandomDecimals) {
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
        ASSERT_EQ(conversion::toExtended(text, '.'), strtoldInC(forC)) << text;
    }
}

} // namespace
