#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// The SHA-256 digest of bytes as 64 lower-case hex digits: a recorded output can then be checked
// without committing the output itself.
std::string sha256Hex(std::string_view bytes);

} // namespace testsupport
