#include "NumberConversion.h"

#include "Errors.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace conversion {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void refuse(std::string_view text, const char* kind) {
    throw conversion::ConvertError("'" + std::string(text) + "' is not a valid " + kind + " value");
}

// Powers of ten that an Extended holds exactly: 10^k = 2^k * 5^k, and 5^27 still fits 64 bits.
constexpr int kMaxExactPower = 27;
constexpr std::array<Extended, kMaxExactPower + 1> kPowersOfTen = [] {
    std::array<Extended, kMaxExactPower + 1> powers{};
    Extended p = 1;
    for (auto& value : powers) {
        value = p;
        p *= 10;
    }
    return powers;
}();

// The digits a text needs at most to fall on the right side of every point halfway between two Extended
// values: the longest such point, near the smallest one, has 11,515 significant digits. Past them, only
// whether any digit is not zero can matter, and one '1' in their place says so.
constexpr std::size_t kDecisiveDigits = 12000;

// The general case, correctly rounded by the C library. The number goes as its digits and a power of ten
// ("123e-2"): without a decimal mark no locale can change how it reads, and without more digits than
// decide it a million-digit text takes no longer than a short one (some libraries take quadratic time).
Extended convertSlowly(std::string_view integerDigits, std::string_view fractionDigits) {
    std::string text;
    text.reserve(std::min(integerDigits.size() + fractionDigits.size(), kDecisiveDigits) + 24);
    long long exponent = -static_cast<long long>(fractionDigits.size());
    bool droppedNonZero = false;
    for (std::string_view run : {integerDigits, fractionDigits}) {
        for (char c : run) {
            if (text.empty() && c == '0') continue;
            if (text.size() < kDecisiveDigits) {
                text.push_back(c);
            } else {
                ++exponent;
                droppedNonZero = droppedNonZero || c != '0';
            }
        }
    }
    if (text.empty()) return 0;
    if (droppedNonZero) {
        text.push_back('1');
        --exponent;
    }
    text.push_back('e');
    text.append(std::to_string(exponent));
    return std::strtold(text.c_str(), nullptr);
}

} // namespace

std::int32_t toInt32(std::string_view text) {
    std::size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        position = 1;
    }
    if (position == text.size()) refuse(text, "integer");
    // Accumulate the magnitude as negative so that -2147483648 fits.
    std::int64_t value = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (!isDigit(c)) refuse(text, "integer");
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) refuse(text, "integer");
    }
    if (negative) return static_cast<std::int32_t>(-value);
    if (value > 2147483647LL) refuse(text, "integer");
    return static_cast<std::int32_t>(value);
}

namespace {

// Any text the conversion accepts, exactly.
Extended convertGenerally(std::string_view text, char decimalSeparator) {
    const std::size_t separator = text.find(decimalSeparator);
    std::string_view integerDigits = text.substr(0, separator);
    std::string_view fractionDigits =
        separator == std::string_view::npos ? std::string_view{} : text.substr(separator + 1);
    for (std::string_view run : {integerDigits, fractionDigits})
        for (char c : run)
            if (!isDigit(c)) refuse(text, "floating point");
    if (integerDigits.empty() && fractionDigits.empty()) refuse(text, "floating point");

    while (!fractionDigits.empty() && fractionDigits.back() == '0')
        fractionDigits.remove_suffix(1);

    // Up to 19 significant digits make an exact 64-bit mantissa, and dividing two exact Extended
    // values rounds once, correctly.
    std::uint64_t mantissa = 0;
    int significant = 0;
    bool fits = true;
    for (std::string_view run : {integerDigits, fractionDigits}) {
        for (char c : run) {
            if (mantissa == 0 && c == '0') continue;
            if (++significant > 19) {
                fits = false;
                break;
            }
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        }
    }
    const auto scale = static_cast<int>(fractionDigits.size());
    if (fits && scale <= kMaxExactPower) return static_cast<Extended>(mantissa) / kPowersOfTen[scale];
    return convertSlowly(integerDigits, fractionDigits);
}

} // namespace

bool detail::quickDecimal(std::string_view text, char decimalSeparator, Extended& value) {
    // One pass over the usual short decimal: digits, the separator, digits, each digit a step of the
    // exact mantissa.
    if (isDigit(decimalSeparator)) return false;
    std::uint64_t mantissa = 0;
    int scale = 0;
    bool afterSeparator = false;
    for (char c : text) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit <= 9) {
            mantissa = mantissa * 10 + digit;
            scale += afterSeparator ? 1 : 0;
        } else if (c == decimalSeparator && !afterSeparator) {
            afterSeparator = true;
        } else {
            return false;
        }
    }
    // 18 digits stay below 10^18 < 2^63; and a lone separator holds no digit.
    const auto digits = text.size() - (afterSeparator ? 1 : 0);
    if (digits == 0 || digits > 18) return false;
    // Below 2^63 the signed conversion is exact and takes one instruction.
    value = static_cast<Extended>(static_cast<std::int64_t>(mantissa)) / kPowersOfTen[scale];
    return true;
}

bool detail::quickDecimal(ShortText text, char decimalSeparator, Extended& value) {
    if (isDigit(decimalSeparator)) return false;
    std::uint32_t values = detail::digitValues(text);
    // The separator reads as (separator XOR '0') among the digit values, which no byte before the text,
    // now a zero, can match. The exact test for a zero byte: 0x7F added to its low bits leaves the high
    // bit clear in it alone.
    const std::uint32_t differences =
        values ^ (0x01010101u * (static_cast<unsigned char>(decimalSeparator) ^ 0x30u));
    const std::uint32_t separators =
        ~(((differences & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | differences) & 0x80808080u;
    int scale = 0;
    if (separators != 0) {
        // Two separators, or a lone one without a digit, are not a short decimal.
        if ((separators & (separators - 1)) != 0 || text.length == 1) return false;
        const int at = std::countr_zero(separators) / 8;
        scale = 3 - at;
        // The digits before the separator move up into its place, and a leading zero comes in.
        const std::uint32_t before = (1u << (8 * at)) - 1;
        values = ((values & before) << 8) | (values & (~before << 8));
    }
    if (!detail::allDigits(values)) return false;
    value = static_cast<Extended>(detail::numberOf(values)) / kPowersOfTen[static_cast<std::size_t>(scale)];
    return true;
}

Extended toExtended(std::string_view text, char decimalSeparator) {
    Extended value = 0;
    // Anything else (a refusal, more digits or decimals than fit) takes the general way.
    if (detail::quickDecimal(text, decimalSeparator, value)) return value;
    return convertGenerally(text, decimalSeparator);
}

} // namespace conversion
