// LineList on arbitrary bytes: loading either succeeds or refuses bytes its mark cannot decode or that
// are no text; the lines read back are the text cut at its breaks, with no control character but tab, the
// same whether the bytes come from memory or from a file, and an index outside the list gives the list's
// error text.
#include "platform/Exceptions.h"
#include "platform/LineList.h"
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
using platform::LineList;
using platform::TextEncoding;
using Lines = std::vector<std::string>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "LineList: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

Lines linesOf(const LineList& list) {
    Lines lines;
    for (LineList::Index i = 0; i < list.count(); ++i)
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

std::string indexError(LineList::Index index, std::size_t count) {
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
    LineList fromFile;
    std::string fileError;
    try {
        fromFile.loadFromFile(scratchFile());
    } catch (const platform::Exception& error) {
        fileError = error.what();
    }
    LineList list;
    try {
        list.loadFromBytes(bytes);
    } catch (const platform::EncodingError& error) {
        const bool marked = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                            bytes.starts_with("\xFE\xFF");
        check(marked, "text without a mark was refused");
        check(std::string_view(error.what()) ==
                  "No mapping for the Unicode character exists in the target multi-byte code page",
              "wrong encoding error text");
        check(fileError == error.what(), "the file was read otherwise than its bytes");
        return 0;
    } catch (const platform::NotTextError& error) {
        check(fileError == error.what(), "the file was refused otherwise than its bytes");
        check(error.lineNumber() >= 1, "a refusal names no line");
        return 0;
    }
    check(fileError.empty(), "the file was refused, its bytes were not");

    const Lines lines = linesOf(list);
    check(linesOf(fromFile) == lines && fromFile.encoding() == list.encoding(),
          "the file was read otherwise than its bytes");
    const std::string_view text = std::string_view(bytes).substr(markLength(list.encoding()));
    const bool wide = list.encoding() == TextEncoding::Utf16LE || list.encoding() == TextEncoding::Utf16BE;
    // A wide text is cut after decoding: its breaks are the decoded text's.
    const std::string decoded =
        wide ? platform::utf16ToUtf8(text, list.encoding() == TextEncoding::Utf16BE) : std::string(text);
    check(lines == splitLines(decoded), "lines differ from the text cut at its breaks");
    for (const std::string& line : lines)
        for (const char c : line)
            check(static_cast<unsigned char>(c) >= 0x20 || c == '\t',
                  "a control character was taken as text");
    for (LineList::Index bad : {list.count(), LineList::Index{-1}}) {
        try {
            list.get(bad);
            fail("a bad index was read");
        } catch (const platform::ListIndexError& error) {
            check(error.what() == indexError(bad, lines.size()), "wrong index error text");
        }
    }
    return 0;
}
