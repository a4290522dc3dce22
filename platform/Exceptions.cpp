#include "Exceptions.h"

namespace platform {

EncodingError::EncodingError()
    : Exception("No mapping for the Unicode character exists in the target multi-byte code page") {}

} // namespace platform
