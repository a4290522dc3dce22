#pragma once

// What the platform's two file writers (OutputFile and ReplacingFile) share; not for use outside platform/.

#include "System.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

[[noreturn]] void raiseWriteError(int errorNumber);

// Writes all of bytes; false with the error number when the system refuses or takes nothing (a full
// device says so by writing nothing).
bool writeFully(os::File& file, std::string_view bytes, int& error);

// Gathers small writes into chunks, so that a file written line by line costs few system calls; a large
// write goes out as it is, without a copy, after whatever is gathered.
class WriteBuffer {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    WriteBuffer() { m_bytes.reserve(kChunk); }

    template <typename WriteAll> void write(std::string_view bytes, WriteAll&& writeAll) {
        if (bytes.size() >= kChunk / 2) {
            flush(writeAll);
            writeAll(bytes);
            return;
        }
        if (m_bytes.size() + bytes.size() > kChunk) flush(writeAll);
        m_bytes.append(bytes);
    }

    template <typename WriteAll> void flush(WriteAll&& writeAll) {
        writeAll(std::string_view(m_bytes));
        m_bytes.clear();
    }

private:
    std::string m_bytes;
};

} // namespace platform::detail
