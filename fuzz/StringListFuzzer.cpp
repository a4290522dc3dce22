// TStringList on arbitrary bytes: loading either succeeds or refuses bytes its mark cannot decode;
// what was loaded saves back to the same bytes when every line ended in CR LF, and reloads to the
// same lines otherwise; index access and edits behave like a plain vector of lines.
#include "platform/Exceptions.h"
#include "platform/StringList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::TextEncoding;
using platform::TStringList;
using Lines = std::vector<std::string>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "TStringList: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

Lines linesOf(const TStringList& list) {
    Lines lines;
    for (TStringList::Index i = 0; i < list.count(); ++i)
        lines.emplace_back(list.get(i));
    return lines;
}

// Lines cut at CR LF, LF and CR, with no empty line from a final break.
Lines splitLines(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t p = 0; p < text.size(); ++p) {
        if (text[p] != '\r' && text[p] != '\n') continue;
        lines.emplace_back(text.substr(start, p - start));
        if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
        start = p + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Every break is CR LF and the text ends with one (or is empty): saving gives these bytes back.
template <typename Char> bool hasOnlyFinalCrLfBreaks(std::basic_string_view<Char> text) {
    for (std::size_t p = 0; p < text.size(); ++p) {
        if (text[p] == '\n' && (p == 0 || text[p - 1] != '\r')) return false;
        if (text[p] == '\r' && (p + 1 == text.size() || text[p + 1] != '\n')) return false;
    }
    return text.empty() || (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n');
}

// The code units of UTF-16 bytes that loaded, so that breaks are seen as the encoding writes them.
std::u16string utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return units;
}

std::string indexError(TStringList::Index index, std::size_t count) {
    std::string message = "List index out of bounds (" + std::to_string(index) + ")";
    return message + (count == 0 ? ".  TStringList is empty"
                                 : ".  TStringList range is 0.." + std::to_string(count - 1));
}

std::size_t markLength(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return 3;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::Ansi:
        break;
    }
    return 0;
}

// A few edits chosen by the input's own bytes, with texts taken from the list itself so that a
// line is also replaced by a view of its own buffer.
void editLikeVector(TStringList& list, Lines& model, std::string_view data) {
    for (std::size_t k = 0; k < data.size() && k < 8; ++k) {
        const auto byte = static_cast<unsigned char>(data[k]);
        const auto count = static_cast<TStringList::Index>(model.size());
        const TStringList::Index index = static_cast<TStringList::Index>(byte >> 2) % (count + 3) - 1;
        const auto source = static_cast<unsigned char>(data[data.size() - 1 - k]);
        std::string_view text = model.empty() ? std::string_view{} : list.get(source % count);
        std::string copy(text);
        const bool longer = byte & 2;
        if (longer) {
            copy += "x";
            text = copy;
        }
        const bool insert = byte & 1;
        const bool valid = index >= 0 && (insert ? index <= count : index < count);
        try {
            if (insert)
                list.insert(index, text);
            else
                list.replace(index, text);
            check(valid, "an edit at a bad index was accepted");
        } catch (const platform::ListIndexError& error) {
            check(!valid, "an edit at a good index was refused");
            check(error.what() == indexError(index, model.size()), "wrong index error text");
            continue;
        }
        if (insert)
            model.insert(model.begin() + index, copy);
        else
            model[static_cast<std::size_t>(index)] = copy;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TStringList list;
    try {
        list.loadFromBytes(bytes);
    } catch (const platform::EncodingError& error) {
        const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                            bytes.starts_with("\xFE\xFF");
        check(marked, "text without a mark was refused");
        check(std::string_view(error.what()) ==
                  "No mapping for the Unicode character exists in the target multi-byte code page",
              "wrong encoding error text");
        return 0;
    }

    Lines lines = linesOf(list);
    const std::string_view text = std::string_view(bytes).substr(markLength(list.encoding()));
    const bool wide = list.encoding() == TextEncoding::Utf16LE || list.encoding() == TextEncoding::Utf16BE;
    if (!wide) check(lines == splitLines(text), "lines differ from the bytes cut at their breaks");
    for (TStringList::Index bad : {list.count(), TStringList::Index{-1}}) {
        try {
            list.get(bad);
            fail("a bad index was read");
        } catch (const platform::ListIndexError& error) {
            check(error.what() == indexError(bad, lines.size()), "wrong index error text");
        }
    }

    const std::string saved = list.saveToBytes();
    const bool crLfOnly = wide ? hasOnlyFinalCrLfBreaks(std::u16string_view(
                                     utf16Units(text, list.encoding() == TextEncoding::Utf16BE)))
                               : hasOnlyFinalCrLfBreaks(text);
    if (crLfOnly) check(saved == bytes, "saving did not give the bytes back");
    TStringList reloaded;
    reloaded.loadFromBytes(saved);
    check(reloaded.encoding() == list.encoding(), "the encoding changed on a round trip");
    check(linesOf(reloaded) == lines, "the lines changed on a round trip");
    if (wide) {
        bool breakInLine = false;
        for (const std::string& line : lines)
            breakInLine = breakInLine || line.find_first_of("\r\n") != line.npos;
        check(!breakInLine, "a decoded line holds a line break");
        check(reloaded.saveToBytes() == saved, "saving twice gave different bytes");
    }

    editLikeVector(list, lines, bytes);
    check(linesOf(list) == lines, "the lines differ from the edits made");
    // Plain text whose first line now starts like a byte-order mark is read back as marked text.
    const bool looksMarked = list.encoding() == TextEncoding::Ansi && !lines.empty() &&
                             (lines[0].starts_with("\xEF\xBB\xBF") || lines[0].starts_with("\xFF\xFE") ||
                              lines[0].starts_with("\xFE\xFF"));
    if (looksMarked) return 0;
    TStringList edited;
    edited.loadFromBytes(list.saveToBytes());
    check(linesOf(edited) == lines, "the edited lines changed on a round trip");
    return 0;
}
