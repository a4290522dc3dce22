#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Exposure values are computed with a 64-bit significand before they are rounded to a 32-bit float,
// so that the rounding happens once, where the caller stores the value.
using Extended = long double;

// Decimal digits, optionally preceded by '+' or '-', as a 32-bit signed integer.
// Raises ConvertError "'<text>' is not a valid integer value" for anything else or out of range.
std::int32_t toInt32(std::string_view text);

// Digits, optionally the decimal separator and more digits (either run may be empty, not both),
// correctly rounded to Extended. Raises ConvertError "'<text>' is not a valid floating point value".
Extended toExtended(std::string_view text, char decimalSeparator = '.');

// toExtended's way for the usual short decimal: at most 18 digits with at most one separator among
// them. Gives the same value as toExtended and returns true for such a text; returns false, raising
// nothing, for any other.
bool quickDecimal(std::string_view text, char decimalSeparator, Extended& value);

} // namespace platform
