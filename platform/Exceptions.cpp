#include "Exceptions.h"

#include "System.h"

namespace platform {

EncodingError::EncodingError()
    : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}

std::string systemErrorText(int errorNumber) {
    return os::errorText(errorNumber);
}

} // namespace platform
