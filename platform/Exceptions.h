#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every error the platform layer raises; the window and the converter show what() as it stands.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file that cannot be opened for reading.
class FileOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or truncated for writing; systemError is the errno behind it, 0 when
// the refusal is the program's own.
class FileCreateError : public Exception {
public:
    explicit FileCreateError(const std::string& message, int systemError = 0)
        : Exception(message), m_systemError(systemError) {}
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

// A read from an open file that failed.
class ReadError : public Exception {
public:
    using Exception::Exception;
};

// A write to an open file that failed.
class WriteError : public Exception {
public:
    using Exception::Exception;
};

// Bytes that cannot be decoded in the encoding their byte-order mark announces.
class EncodingError : public Exception {
public:
    EncodingError();
};

} // namespace platform
