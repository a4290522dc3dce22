#pragma once

#include "RecordParser.h"

#include <cstdint>
#include <string_view>

// Files that look like a solar exposure file and are not: the Bureau's other products, and this program's
// own outputs given back as input. Each raises NotSolarExposureError saying what the file is.
namespace conversion {

// The Bureau's daily solar exposure product; its data lines start with this code.
inline constexpr std::string_view kSolarExposureProduct = "IDCJAC0016";

// Our own outputs given back would fail on their first number with a message that explains nothing.
void refuseOwnOutput(std::string_view header);

namespace detail {
// A line that starts with another product's code, named in the error with the line (index + 1).
void refuseProductOf(std::string_view line, std::int64_t index);
} // namespace detail

// A rainfall or temperature download has the same columns; its numbers would pass as exposures.
inline void refuseOtherProduct(std::string_view line, std::int64_t index) {
    // Most lines are solar exposure lines; they pass without a search for their first delimiter.
    constexpr std::size_t kCode = kSolarExposureProduct.size();
    if (!line.starts_with("IDC") || (line.starts_with(kSolarExposureProduct) &&
                                     (line.size() == kCode || detail::isDelimiter(line[kCode]))))
        return;
    detail::refuseProductOf(line, index);
}

} // namespace conversion
