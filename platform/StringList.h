#pragma once

#include "TextEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An ordered list of text lines, loaded from and saved to a file.
//
// Every line is a slice of one text buffer, so loading a file costs one allocation and not one per
// line; a replacement that fits is written over the old text, a longer one is appended to the
// buffer. A view returned by get() stays valid until the list is next changed.
class TStringList {
public:
    using Index = std::int64_t;

    TStringList() = default;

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

    // Writes every line followed by CR LF, in the encoding and with the mark found at load; a list
    // built in memory is written as plain 8-bit text.
    void saveToFile(const std::string& path) const;
    std::string saveToBytes() const;

    TextEncoding encoding() const { return m_encoding; }

private:
    struct Slice {
        std::size_t offset;
        std::size_t length;
    };

    template <typename Sink> void writeTo(Sink&& sink) const;
    [[noreturn]] void raiseIndexError(Index index) const;
    std::size_t appendText(std::string_view text);

    std::string m_text;
    std::vector<Slice> m_lines;
    TextEncoding m_encoding = TextEncoding::Ansi;
};

} // namespace platform
