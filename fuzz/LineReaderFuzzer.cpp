// The line reader on arbitrary bytes: reading either succeeds or refuses bytes its mark cannot decode or
// that are no text; the lines read are the text cut at its breaks, with no control character but tab, the
// same whether the bytes come from memory or from a file.
#include "conversion/Errors.h"
#include "conversion/LineReader.h"
#include "platform/Exceptions.h"
#include "platform/TextEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using conversion::LineReader;
using platform::TextEncoding;
using Lines = std::vector<std::string>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "LineReader: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Every line of a reader, and the encoding its mark gave.
Lines linesOf(LineReader reader, TextEncoding& encoding) {
    encoding = reader.encoding();
    Lines lines;
    for (std::string_view line; reader.next(line);)
        lines.emplace_back(line);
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

// One file for the whole campaign, in memory when the system offers it, removed at exit.
const std::string& scratchFile() {
    static const std::string* const path = [] {
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/cloudcover-fuzz-lines-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) fail("cannot make a scratch file");
        ::close(fd);
        auto* name = new std::string(pattern);
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return name;
    }();
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
        check(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
              "cannot write the file");
    }
    Lines fromFile;
    TextEncoding fileEncoding = TextEncoding::Ansi;
    std::string fileError;
    try {
        fromFile = linesOf(LineReader::fromFile(scratchFile()), fileEncoding);
    } catch (const platform::Exception& error) {
        fileError = error.what();
    }
    Lines lines;
    TextEncoding encoding = TextEncoding::Ansi;
    try {
        lines = linesOf(LineReader::fromBytes(bytes), encoding);
    } catch (const platform::EncodingError& error) {
        const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                            bytes.starts_with("\xFE\xFF");
        check(marked, "text without a mark was refused");
        check(std::string_view(error.what()) ==
                  "No mapping for the Unicode character exists in the target multi-byte code page",
              "wrong encoding error text");
        check(fileError == error.what(), "the file was read otherwise than its bytes");
        return 0;
    } catch (const conversion::NotTextError& error) {
        check(fileError == error.what(), "the file was refused otherwise than its bytes");
        check(error.lineNumber() >= 1, "a refusal names no line");
        return 0;
    }
    check(fileError.empty(), "the file was refused, its bytes were not");

    check(fromFile == lines && fileEncoding == encoding, "the file was read otherwise than its bytes");
    const std::string_view text = std::string_view(bytes).substr(markLength(encoding));
    const bool wide = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    // A wide text is cut after decoding: its breaks are the decoded text's.
    std::string decoded;
    if (wide)
        platform::appendUtf16AsUtf8(decoded, text, encoding == TextEncoding::Utf16BE);
    else
        decoded = text;
    check(lines == splitLines(decoded), "lines differ from the text cut at its breaks");
    for (const std::string& line : lines)
        for (const char c : line)
            check(static_cast<unsigned char>(c) >= 0x20 || c == '\t',
                  "a control character was taken as text");
    return 0;
}
