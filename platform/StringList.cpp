/*
 * Keeps a list of text lines as offset and length slices into one string buffer, with UTF-16 input
 * converted to UTF-8 first. Loading splits the bytes at line breaks; edits overwrite a slice or
 * append to the buffer, so the slice vector alone holds the line order. Both saves share one
 * writer, which encodes the lines in chunks and hands them to a sink, a file or a string.
 */
#include "StringList.h"

#include "Exceptions.h"
#include "FileSystem.h"

#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Below this size the encoded text of several lines is gathered before it goes to the sink.
constexpr std::size_t kSaveChunk = 1 << 16;

} // namespace

void TStringList::loadFromFile(const std::string& path) { loadFromBytes(readWholeFile(path)); }

void TStringList::loadFromBytes(std::string bytes) {
    std::size_t markLength = 0;
    const TextEncoding encoding = detectEncoding(bytes, markLength);
    std::string text;
    switch (encoding) {
    case TextEncoding::Ansi:
        text = std::move(bytes);
        break;
    case TextEncoding::Utf8:
        validateUtf8(std::string_view(bytes).substr(markLength));
        // The mark stays in the buffer; splitting starts at markLength, so it never becomes part
        // of the first line.
        text = std::move(bytes);
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        text = utf16ToUtf8(std::string_view(bytes).substr(markLength), encoding == TextEncoding::Utf16BE);
        // The mark was cut off before the conversion, so the lines start at offset 0 of the new
        // text.
        markLength = 0;
        break;
    }

    std::vector<Slice> lines;
    const char* const data = text.data();
    const std::size_t end = text.size();
    std::size_t start = markLength;
    std::size_t pos = start;
    while (pos < end) {
        const char c = data[pos];
        if (c != '\r' && c != '\n') {
            ++pos;
            continue;
        }
        lines.push_back({start, pos - start});
        // CR LF counts as one break: "a\r\n\r\nb" gives the slices {0,1}, {3,0} and {5,1}, the
        // middle one an empty line.
        pos += (c == '\r' && pos + 1 < end && data[pos + 1] == '\n') ? 2 : 1;
        start = pos;
    }
    if (start < end) lines.push_back({start, end - start});

    // The members change only here, so an exception thrown earlier leaves the old list whole.
    m_text = std::move(text);
    m_lines = std::move(lines);
    m_encoding = encoding;
}

std::string_view TStringList::get(Index index) const {
    if (index < 0 || index >= count()) raiseIndexError(index);
    const Slice& line = m_lines[static_cast<std::size_t>(index)];
    return std::string_view(m_text).substr(line.offset, line.length);
}

void TStringList::replace(Index index, std::string_view text) {
    if (index < 0 || index >= count()) raiseIndexError(index);
    Slice& line = m_lines[static_cast<std::size_t>(index)];
    // memmove allows text to be a view from get() that overlaps this slice. The slice shrinks with
    // its text: a line of 10 bytes replaced by 4 has room for only 4 next time, and a replacement
    // of 6 is appended.
    if (text.size() <= line.length) {
        // No two lines share text, so the old slice is this line's own to overwrite.
        std::memmove(m_text.data() + line.offset, text.data(), text.size());
        line.length = text.size();
    } else {
        line = {appendText(text), text.size()};
    }
}

void TStringList::insert(Index index, std::string_view text) {
    if (index < 0 || index > count()) raiseIndexError(index);
    const Slice line{appendText(text), text.size()};
    m_lines.insert(m_lines.begin() + index, line);
}

std::size_t TStringList::appendText(std::string_view text) {
    const std::size_t offset = m_text.size();
    m_text.append(text);
    return offset;
}

void TStringList::raiseIndexError(Index index) const {
    std::string message = "List index out of bounds (" + std::to_string(index) + ")";
    // An empty list has no last index; the other branch would print the range 0..-1.
    if (m_lines.empty())
        message += ".  TStringList is empty";
    else
        message += ".  TStringList range is 0.." + std::to_string(count() - 1);
    throw EListError(message);
}

template <typename Sink> void TStringList::writeTo(Sink&& sink) const {
    std::string chunk;
    chunk.reserve(kSaveChunk + 256);
    chunk.append(byteOrderMark(m_encoding));
    const bool wide = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
    for (const Slice& line : m_lines) {
        const std::string_view text = std::string_view(m_text).substr(line.offset, line.length);
        if (wide) {
            appendUtf16(chunk, text, bigEndian);
            appendUtf16(chunk, kLineBreak, bigEndian);
        } else {
            chunk.append(text);
            chunk.append(kLineBreak);
        }
        // Checked after a whole line, so a chunk can exceed the limit but never ends inside a line
        // or its break.
        if (chunk.size() >= kSaveChunk) {
            sink(std::string_view(chunk));
            chunk.clear();
        }
    }
    // Hands over the rest; for an empty list this is just the mark, if the encoding has one.
    sink(std::string_view(chunk));
}

void TStringList::saveToFile(const std::string& path) const {
    OutputFile file(path);
    writeTo([&file](std::string_view bytes) { file.write(bytes); });
    file.close();
}

std::string TStringList::saveToBytes() const {
    std::string bytes;
    writeTo([&bytes](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

} // namespace platform
