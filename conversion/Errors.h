#pragma once

#include "platform/Exceptions.h"

// The errors the engine raises about what it reads, beside the platform's own about files.
namespace conversion {

// A text that the number conversions refuse.
class ConvertError : public platform::Exception {
public:
    using Exception::Exception;
};

// A text with fewer lines than the data needs, told as an index outside its lines.
class ListIndexError : public platform::Exception {
public:
    using Exception::Exception;
};

// A file that is no text: a NUL or another control character in a line, or a line too long for one.
class NotTextError : public platform::Exception {
public:
    using Exception::Exception;
};

// A path with nothing to convert behind it; the message is "No such file" or "Is a directory".
class MissingInputError : public platform::Exception {
public:
    using Exception::Exception;
};

} // namespace conversion
