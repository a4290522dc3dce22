#pragma once

#include "conversion/LineReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Every line a reader gives, in order.
inline std::vector<std::string> linesOf(conversion::LineReader reader) {
    std::vector<std::string> lines;
    for (std::string_view line; reader.next(line);)
        lines.emplace_back(line);
    return lines;
}

} // namespace testsupport
