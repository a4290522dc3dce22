#pragma once

#include "platform/TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace legacy {
using namespace platform;

// An ordered list of text lines, loaded from and saved to a file.
//
// A loaded file stays one text buffer and every line is an 8-byte slice of it, so a list costs little
// more than its file; a replacement that fits is written over the old text, a longer one and every
// inserted line go to an append arena whose blocks never move. A view returned by get() stays valid
// until the list is next changed. Lists are moved, never copied.
class TStringList {
public:
    using Index = std::int64_t;

    TStringList() = default;
    TStringList(TStringList&&) noexcept = default;
    TStringList& operator=(TStringList&&) noexcept = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // Reads the file: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE, otherwise the bytes are
    // taken as they are. Lines end at CR LF, LF or CR; a break at the very end adds no empty line.
    void loadFromFile(const std::string& path);
    // The same from bytes already in memory.
    void loadFromBytes(std::string bytes);

    Index count() const { return static_cast<Index>(m_lines.size()); }
    std::string_view get(Index index) const;
    void replace(Index index, std::string_view text);
    // index == count() appends.
    void insert(Index index, std::string_view text);
    // Room for this many lines, so that a list built line by line never moves its index.
    void reserve(Index lines);

    // Writes every line followed by CR LF, in the encoding and with the mark found at load; a list
    // built in memory is written as plain 8-bit text.
    void saveToFile(const std::string& path) const;
    std::string saveToBytes() const;

    TextEncoding encoding() const { return m_encoding; }

private:
    // Where a line's text starts (below the loaded text's size: in it; from there on: in the arena)
    // and its length, in one word. A length too large for its bits is kept aside, keyed by offset.
    class Slice {
    public:
        static constexpr int kLengthBits = 24;
        static constexpr std::uint64_t kLongLength = (std::uint64_t{1} << kLengthBits) - 1;
        static constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << (64 - kLengthBits);

        Slice(std::uint64_t offset, std::uint64_t packedLength)
            : m_bits(offset << kLengthBits | packedLength) {}
        std::uint64_t offset() const { return m_bits >> kLengthBits; }
        std::uint64_t packedLength() const { return m_bits & kLongLength; }

    private:
        std::uint64_t m_bits;
    };

    using LongLengths = std::unordered_map<std::uint64_t, std::size_t>;
    static Slice makeSlice(std::uint64_t offset, std::size_t length, LongLengths& longLengths) {
        return length < Slice::kLongLength ? Slice(offset, length)
                                           : makeLongSlice(offset, length, longLengths);
    }
    static Slice makeLongSlice(std::uint64_t offset, std::size_t length, LongLengths& longLengths);
    void forgetLength(const Slice& line);
    std::size_t lengthOf(const Slice& line) const;
    const char* textAt(std::uint64_t offset) const;
    std::string_view textOf(const Slice& line) const;
    std::uint64_t appendText(std::string_view text);
    template <typename Sink> void writeTo(Sink&& sink) const;
    [[noreturn]] void raiseIndexError(Index index) const;

    std::string m_text;
    std::vector<Slice> m_lines;
    LongLengths m_longLengths;
    // The arena: blocks of whole kArenaUnit bytes, owned in allocation order, and for every unit the
    // block that holds it. Arena offsets count from the end of the loaded text.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::uint64_t> m_blockStarts;
    std::vector<std::uint32_t> m_unitOwners;
    std::uint64_t m_arenaUsed = 0;
    std::uint64_t m_arenaEnd = 0;
    TextEncoding m_encoding = TextEncoding::Ansi;
};

} // namespace legacy
