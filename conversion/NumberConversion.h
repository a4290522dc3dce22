#pragma once

#include <cstdint>
#include <string_view>

namespace conversion {

// The engine's number widths, chosen here once:
// - float (32 bits): an exposure, a slot value, a month's reference and a month's running sum, rounded
//   after every addition. The outputs' digits come from values of this width, so a wider one would
//   change the files' bytes.
// - double: a ratio and its fraction, a month's day count, and what is formatted; it holds every float
//   exactly, so a division rounds only once.
// - Extended (a 64-bit significand): a decimal text as it is read, the sum of a month's slots and its
//   mean, so that each is rounded once, where it is stored as a float.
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

} // namespace conversion
