#include "Exceptions.h"

#include <cstring>

namespace platform {

EncodingError::EncodingError()
    : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}

std::string systemErrorText(int errorNumber) {
    // strerror_r in its GNU form may return a static string instead of filling the buffer.
    char buffer[256];
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text;
}

} // namespace platform
