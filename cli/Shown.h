#pragma once

#include "platform/TextEncoding.h"

#include <string>
#include <vector>

namespace cli {

// A path as the terminal is shown it: names come from whoever made the files, and a line break or an
// escape sequence in one must neither split a line nor drive the terminal.
inline std::string shown(const std::string& path) {
    return platform::printable(path);
}

inline std::string quoted(const std::string& path) {
    // Built by appending: GCC 12 for Windows warns falsely about "'" + a temporary string.
    std::string text(1, '\'');
    text += shown(path);
    text += '\'';
    return text;
}

// "a", "a and b", "a, b and c".
inline std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

} // namespace cli
