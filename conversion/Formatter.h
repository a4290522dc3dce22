#pragma once

#include "NumberConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace conversion {

// The "%0.3f" text of value, independent of the locale: the exact binary value rounded to three
// decimals, ties to even, '.' as decimal point; "-0.000" for a negative value that rounds to zero;
// "+INF", "-INF", "+NAN", "-NAN". A value that is an exact double takes the double's quick way.
std::string fixed3Text(Extended value);

// The integer ("%i": decimal, '-' for negatives, no padding) and the fixed conversions for callers that lay
// out a line themselves: each writes at out, which has the room given, and returns the end of its text.
inline constexpr std::size_t kIntegerRoom = 11; // -2147483648
// A sign, the 309 digits before the point of the largest double, the point and three decimals.
inline constexpr std::size_t kFixed3Room = 314;
char* writeInteger(char* out, std::int32_t value);
char* writeFixed3(char* out, double value);

} // namespace conversion
