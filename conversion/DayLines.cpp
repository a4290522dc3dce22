#include "DayLines.h"

#include <utility>

namespace conversion::detail {

ChunkWriter::ChunkWriter(Sink sink, platform::TextEncoding encoding)
    : m_sink(std::move(sink)), m_encoding(encoding), m_chunk(new char[kChunk]) {
    m_sink(platform::byteOrderMark(encoding));
}

void ChunkWriter::writeLine(std::string_view text) {
    char* p = room(text.size() + 2);
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '\r';
    *p++ = '\n';
    advance(p);
}

void ChunkWriter::flush() {
    const std::string_view text(m_chunk.get(), m_used);
    m_used = 0;
    if (m_encoding != platform::TextEncoding::Utf16LE && m_encoding != platform::TextEncoding::Utf16BE) {
        m_sink(text);
        return;
    }
    m_wide.clear();
    platform::appendUtf16(m_wide, text, m_encoding == platform::TextEncoding::Utf16BE);
    m_sink(m_wide);
}

} // namespace conversion::detail
