#include "DayLines.h"

#include <utility>

namespace conversion::detail {

ChunkWriter::ChunkWriter(Sink sink, platform::TextEncoding encoding, bool behind)
    : m_sink(std::move(sink)), m_encoding(encoding), m_chunk(new char[kChunk]) {
    m_sink(platform::byteOrderMark(encoding));
    if (!behind) return;
    m_taken.reset(new char[kChunk]);
    m_behind = std::make_unique<WriteBehind>();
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
    const std::size_t used = std::exchange(m_used, 0);
    if (!m_behind) {
        writeOut(std::string_view(m_chunk.get(), used));
        return;
    }
    // The chunk before is taken by now: its buffer gathers the next.
    m_behind->wait();
    std::swap(m_chunk, m_taken);
    m_behind->run([this, used] { writeOut(std::string_view(m_taken.get(), used)); });
}

void ChunkWriter::finish() {
    flush();
    if (m_behind) m_behind->wait();
}

void ChunkWriter::writeOut(std::string_view text) {
    if (m_encoding != platform::TextEncoding::Utf16LE && m_encoding != platform::TextEncoding::Utf16BE) {
        m_sink(text);
        return;
    }
    m_wide.clear();
    platform::appendUtf16(m_wide, text, m_encoding == platform::TextEncoding::Utf16BE);
    m_sink(m_wide);
}

} // namespace conversion::detail
