#include "TextEncoding.h"

#include "Exceptions.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF", 3};
constexpr std::string_view kUtf16LEMark{"\xFF\xFE", 2};
constexpr std::string_view kUtf16BEMark{"\xFE\xFF", 2};

// Decodes one UTF-8 sequence at text[pos]; returns its code point and advances pos.
// Overlong forms, surrogates and values above U+10FFFF are refused.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        throw EncodingError();
    }
    if (text.size() - pos < static_cast<std::size_t>(length)) throw EncodingError();
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) throw EncodingError();
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) throw EncodingError();
    pos += length;
    return value;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUnit(std::string& out, std::uint16_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

} // namespace

std::string_view byteOrderMark(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return kUtf8Mark;
    case TextEncoding::Utf16LE:
        return kUtf16LEMark;
    case TextEncoding::Utf16BE:
        return kUtf16BEMark;
    case TextEncoding::Ansi:
        break;
    }
    return {};
}

TextEncoding detectEncoding(std::string_view bytes, std::size_t& markLength) {
    for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const std::string_view mark = byteOrderMark(encoding);
        if (bytes.starts_with(mark)) {
            markLength = mark.size();
            return encoding;
        }
    }
    markLength = 0;
    return TextEncoding::Ansi;
}

void validateUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Plain ASCII is the bulk of every real file; skip it without decoding.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        decodeUtf8(text, pos);
    }
}

void appendUtf16AsUtf8(std::string& out, std::string_view bytes, bool bigEndian) {
    // A trailing odd byte is half a code unit: it cannot be decoded.
    if (bytes.size() % 2 != 0) throw EncodingError();
    const auto unitAt = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) throw EncodingError();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) throw EncodingError();
            const char32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) throw EncodingError();
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, unit);
    }
}

std::size_t wholeUtf8Length(std::string_view bytes) {
    // Only the last lead byte, at most three bytes back, can start a cut sequence.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = (byte & 0xE0) == 0xC0   ? 2
                                   : (byte & 0xF0) == 0xE0 ? 3
                                   : (byte & 0xF8) == 0xF0 ? 4
                                                           : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

std::size_t wholeUtf16Length(std::string_view bytes, bool bigEndian) {
    const std::size_t whole = bytes.size() & ~std::size_t{1};
    if (whole < 2) return 0;
    const auto high = static_cast<unsigned char>(bytes[whole - (bigEndian ? 2 : 1)]);
    // A high surrogate waits for the low one that follows it.
    return high >= 0xD8 && high <= 0xDB ? whole - 2 : whole;
}

std::string printable(std::string_view text) {
    // C1 controls (0x80 to 0x9F) drive a terminal as C0 ones do: CSI is 0x9B, written as U+009B in
    // UTF-8 or as the raw byte by a terminal that reads eight bits.
    const auto isControl = [](char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); };
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        char32_t c = 0;
        try {
            c = decodeUtf8(text, pos);
        } catch (const EncodingError&) {
            // A byte of no valid sequence is judged alone.
            c = static_cast<unsigned char>(text[start]);
            pos = start + 1;
        }
        if (isControl(c))
            shown += '?';
        else
            shown.append(text.substr(start, pos - start));
    }
    return shown;
}

std::string quotedPrintable(std::string_view text, std::size_t longest) {
    std::string shown;
    shown += '"';
    if (text.size() <= longest) {
        shown += printable(text);
    } else {
        std::size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        shown += printable(text.substr(0, cut));
        shown += "...";
    }
    shown += '"';
    return shown;
}

void appendUtf16(std::string& out, std::string_view utf8, bool bigEndian) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = decodeUtf8(utf8, pos);
        if (c < 0x10000) {
            appendUnit(out, static_cast<std::uint16_t>(c), bigEndian);
        } else {
            const char32_t v = c - 0x10000;
            appendUnit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)), bigEndian);
            appendUnit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), bigEndian);
        }
    }
}

} // namespace platform
