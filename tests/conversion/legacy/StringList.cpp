#include "StringList.h"

#include "Memory.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace legacy {
using namespace platform;
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Encoded lines are gathered up to this size before they go to the sink: the output file writes a
// chunk this large straight through, without another copy.
constexpr std::size_t kSaveChunk = std::size_t{1} << 20;

// The arena grows by blocks of whole units, from a small first block (most lists built in memory are
// short) doubling up to blocks large enough to be held mostly in 2 MiB pages.
constexpr int kArenaUnitBits = 16;
constexpr std::uint64_t kArenaUnit = std::uint64_t{1} << kArenaUnitBits;
constexpr std::uint64_t kLargestBlock = std::uint64_t{256} * kArenaUnit;

// The lines a text is likely to hold, judged from its first stretch, so that the index is sized once
// and never moved while it fills; a text whose later lines are shorter only makes it grow as usual.
std::size_t expectedLines(std::string_view text) {
    const std::string_view sample = text.substr(0, kArenaUnit);
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < sample.size(); ++i)
        if (sample[i] == '\n' || (sample[i] == '\r' && (i + 1 == sample.size() || sample[i + 1] != '\n')))
            ++breaks;
    const double perByte =
        static_cast<double>(breaks + 1) / static_cast<double>(std::max<std::size_t>(sample.size(), 1));
    return static_cast<std::size_t>(perByte * static_cast<double>(text.size()) * 1.05) + 16;
}

} // namespace

void TStringList::loadFromFile(const std::string& path) {
    loadFromBytes(readWholeFile(path));
}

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
        text = std::move(bytes);
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        text = utf16ToUtf8(std::string_view(bytes).substr(markLength), encoding == TextEncoding::Utf16BE);
        markLength = 0;
        break;
    }
    if (text.size() >= Slice::kOffsetLimit) throw std::length_error("TStringList: text too large");

    const char* const data = text.data();
    const char* const end = data + text.size();
    std::vector<Slice> lines;
    lines.reserve(expectedLines(
        std::string_view(data + markLength, static_cast<std::size_t>(end - data) - markLength)));
    adviseLargeBlock(lines.data(), lines.capacity() * sizeof(Slice));
    LongLengths longLengths;

    // The next LF and the next CR are each searched for once, so a file of only one kind of break is
    // still read in one pass.
    const auto find = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* start = data + markLength;
    const char* nextLf = find(start, '\n');
    const char* nextCr = find(start, '\r');
    while (start != end) {
        const char* const lineEnd = std::min(nextLf, nextCr);
        lines.push_back(makeSlice(static_cast<std::uint64_t>(start - data),
                                  static_cast<std::size_t>(lineEnd - start), longLengths));
        if (lineEnd == end) break;
        start = lineEnd + 1;
        if (*lineEnd == '\r' && start != end && *start == '\n') ++start;
        if (nextLf < start) nextLf = find(start, '\n');
        if (nextCr < start) nextCr = find(start, '\r');
    }

    m_text = std::move(text);
    m_lines = std::move(lines);
    m_longLengths = std::move(longLengths);
    m_blocks.clear();
    m_blockStarts.clear();
    m_unitOwners.clear();
    m_arenaUsed = 0;
    m_arenaEnd = 0;
    m_encoding = encoding;
}

TStringList::Slice TStringList::makeLongSlice(std::uint64_t offset, std::size_t length,
                                              LongLengths& longLengths) {
    longLengths[offset] = length;
    return Slice(offset, Slice::kLongLength);
}

void TStringList::forgetLength(const Slice& line) {
    if (line.packedLength() == Slice::kLongLength) m_longLengths.erase(line.offset());
}

std::size_t TStringList::lengthOf(const Slice& line) const {
    const std::uint64_t length = line.packedLength();
    return length == Slice::kLongLength ? m_longLengths.at(line.offset()) : static_cast<std::size_t>(length);
}

const char* TStringList::textAt(std::uint64_t offset) const {
    if (offset < m_text.size()) return m_text.data() + offset;
    const std::uint64_t inArena = offset - m_text.size();
    const std::uint32_t block = m_unitOwners[inArena >> kArenaUnitBits];
    return m_blocks[block].get() + (inArena - m_blockStarts[block]);
}

std::string_view TStringList::textOf(const Slice& line) const {
    const std::size_t length = lengthOf(line);
    // An empty line may sit just past the end of the arena, where no block is yet.
    if (length == 0) return {};
    return std::string_view(textAt(line.offset()), length);
}

std::string_view TStringList::get(Index index) const {
    if (index < 0 || index >= count()) raiseIndexError(index);
    return textOf(m_lines[static_cast<std::size_t>(index)]);
}

void TStringList::replace(Index index, std::string_view text) {
    if (index < 0 || index >= count()) raiseIndexError(index);
    Slice& line = m_lines[static_cast<std::size_t>(index)];
    const std::uint64_t offset = line.offset();
    if (text.size() <= lengthOf(line)) {
        // No two lines share text, so the old text is this line's own to overwrite. An empty line may
        // sit past the last block, so an empty text is not looked up.
        if (!text.empty()) copyBytes(const_cast<char*>(textAt(offset)), text.data(), text.size());
        forgetLength(line);
        line = makeSlice(offset, text.size(), m_longLengths);
    } else {
        const std::uint64_t newOffset = appendText(text);
        forgetLength(line);
        line = makeSlice(newOffset, text.size(), m_longLengths);
    }
}

void TStringList::insert(Index index, std::string_view text) {
    if (index < 0 || index > count()) raiseIndexError(index);
    const Slice line = makeSlice(appendText(text), text.size(), m_longLengths);
    m_lines.insert(m_lines.begin() + index, line);
}

void TStringList::reserve(Index lines) {
    if (lines <= 0 || static_cast<std::size_t>(lines) <= m_lines.capacity()) return;
    m_lines.reserve(static_cast<std::size_t>(lines));
    adviseLargeBlock(m_lines.data(), m_lines.capacity() * sizeof(Slice));
}

std::uint64_t TStringList::appendText(std::string_view text) {
    if (m_arenaEnd - m_arenaUsed < text.size()) {
        // The rest of the current block is left unused; a new block takes the text whole.
        const std::uint64_t grown =
            m_blocks.empty() ? kArenaUnit : std::min(kLargestBlock, 2 * (m_arenaEnd - m_blockStarts.back()));
        const std::uint64_t units =
            (std::max<std::uint64_t>(grown, text.size()) + kArenaUnit - 1) >> kArenaUnitBits;
        const std::uint64_t start = m_unitOwners.size() << kArenaUnitBits;
        if (m_text.size() + start + (units << kArenaUnitBits) >= Slice::kOffsetLimit)
            throw std::length_error("TStringList: text too large");
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(units << kArenaUnitBits));
        adviseLargeBlock(m_blocks.back().get(), units << kArenaUnitBits);
        m_blockStarts.push_back(start);
        m_unitOwners.insert(m_unitOwners.end(), units, static_cast<std::uint32_t>(m_blocks.size() - 1));
        m_arenaUsed = start;
        m_arenaEnd = start + (units << kArenaUnitBits);
    }
    const std::uint64_t offset = m_text.size() + m_arenaUsed;
    // An empty text takes no room, and its offset may lie past the last block: it is never looked up.
    if (!text.empty()) copyBytes(const_cast<char*>(textAt(offset)), text.data(), text.size());
    m_arenaUsed += text.size();
    return offset;
}

void TStringList::raiseIndexError(Index index) const {
    std::string message = "List index out of bounds (" + std::to_string(index) + ")";
    if (m_lines.empty())
        message += ".  TStringList is empty";
    else
        message += ".  TStringList range is 0.." + std::to_string(count() - 1);
    throw ListIndexError(message);
}

template <typename Sink> void TStringList::writeTo(Sink&& sink) const {
    const auto chunk = std::make_unique_for_overwrite<char[]>(kSaveChunk);
    std::size_t used = 0;
    // Empty texts (the plain-text mark, an empty line) may carry no pointer, which memcpy must not see.
    const auto put = [&](std::string_view bytes) {
        if (bytes.empty()) return;
        if (kSaveChunk - used < bytes.size()) {
            sink(std::string_view(chunk.get(), used));
            used = 0;
            if (bytes.size() > kSaveChunk) {
                sink(bytes);
                return;
            }
        }
        std::memcpy(chunk.get() + used, bytes.data(), bytes.size());
        used += bytes.size();
    };
    put(byteOrderMark(m_encoding));
    if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE) {
        const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
        std::string wide;
        for (const Slice& line : m_lines) {
            wide.clear();
            appendUtf16(wide, textOf(line), bigEndian);
            appendUtf16(wide, kLineBreak, bigEndian);
            put(wide);
        }
    } else {
        for (const Slice& line : m_lines) {
            const std::string_view text = textOf(line);
            // The usual short line and its break are copied in one go.
            if (kSaveChunk - used >= text.size() + kLineBreak.size()) {
                copyBytes(chunk.get() + used, text.data(), text.size());
                std::memcpy(chunk.get() + used + text.size(), kLineBreak.data(), kLineBreak.size());
                used += text.size() + kLineBreak.size();
            } else {
                put(text);
                put(kLineBreak);
            }
        }
    }
    sink(std::string_view(chunk.get(), used));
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

} // namespace legacy
