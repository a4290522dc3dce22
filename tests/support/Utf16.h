#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// ASCII text as a UTF-16 file holds it, after its byte-order mark: each character is one code unit.
inline std::string utf16Text(std::string_view ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    out.reserve(out.size() + 2 * ascii.size());
    for (const char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

} // namespace testsupport
