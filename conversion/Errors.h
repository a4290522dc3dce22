#pragma once

#include "platform/Exceptions.h"

// The errors the engine raises about what it reads, beside the platform's own about files.
namespace conversion {

// An error that a line of the input may have caused, which then names it.
class InputError : public platform::Exception {
public:
    using Exception::Exception;

    // The input line (counted from 1, as an editor counts) that caused the error; 0 when none did.
    long long lineNumber() const { return m_lineNumber; }
    void setLineNumber(long long lineNumber) { m_lineNumber = lineNumber; }

private:
    long long m_lineNumber = 0;
};

// The input line that caused error, 0 when none did (or error is none of the engine's).
inline long long inputLineOf(const std::exception& error) {
    const auto* input = dynamic_cast<const InputError*>(&error);
    return input ? input->lineNumber() : 0;
}

// A text that the number conversions refuse.
class ConvertError : public InputError {
public:
    using InputError::InputError;
};

// A text with fewer lines than the data needs, told as an index outside its lines.
class ListIndexError : public platform::Exception {
public:
    using Exception::Exception;
};

// A file that is no text: a NUL or another control character in a line, or a line too long for one.
class NotTextError : public InputError {
public:
    using InputError::InputError;
};

// A path with nothing to convert behind it; the message is "No such file" or "Is a directory".
class MissingInputError : public platform::Exception {
public:
    using Exception::Exception;
};

} // namespace conversion
