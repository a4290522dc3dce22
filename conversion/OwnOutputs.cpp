#include "OwnOutputs.h"

#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <exception>

namespace conversion {
namespace {

// A header line, a PNG's text chunks and an SVG's opening all sit well within this; a PDF's creator sits
// in its information near one end or the other.
constexpr std::size_t kLook = std::size_t{1} << 16;

std::string readAt(platform::os::File& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const std::int64_t n = file.readAt(bytes.data() + got, size - got, offset + got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The first line, decoded after its byte-order mark: the cloud cover file keeps its input's encoding.
std::string firstLine(std::string_view bytes) {
    std::size_t markLength = 0;
    const platform::TextEncoding encoding = platform::detectEncoding(bytes, markLength);
    bytes.remove_prefix(markLength);
    std::string text;
    if (encoding == platform::TextEncoding::Utf16LE || encoding == platform::TextEncoding::Utf16BE) {
        const bool bigEndian = encoding == platform::TextEncoding::Utf16BE;
        try {
            platform::appendUtf16AsUtf8(text, bytes.substr(0, platform::wholeUtf16Length(bytes, bigEndian)),
                                        bigEndian);
        } catch (const std::exception&) {
            return {};
        }
    } else {
        text = bytes;
    }
    return text.substr(0, text.find_first_of("\r\n"));
}

bool contains(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

// The creator as a PDF writes it: as plain text, or as UTF-16 after its mark. Built by appending: GCC 12
// for Windows warns falsely about "(" + a temporary string.
bool hasPdfCreator(std::string_view bytes) {
    std::string plain(1, '(');
    plain += kFigureMaker;
    plain += ')';
    std::string wide = "(\xFE\xFF";
    for (const char c : kFigureMaker) {
        wide += '\0';
        wide += c;
    }
    for (std::size_t at = bytes.find("/Creator"); at != std::string_view::npos;
         at = bytes.find("/Creator", at + 1)) {
        const std::string_view after = bytes.substr(at, 64);
        if (contains(after, plain) || contains(after, wide)) return true;
    }
    return false;
}

bool isFigure(platform::os::File& file, std::uint64_t size, std::string_view head) {
    constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    if (head.starts_with(kPng)) {
        std::string text = "tEXtSoftware";
        text += '\0';
        text += kFigureMaker;
        return contains(head, text);
    }
    // Only a PDF keeps its creator near its end, so only a PDF's end is read.
    if (head.starts_with("%PDF-"))
        return hasPdfCreator(head) || (size > kLook && hasPdfCreator(readAt(file, size - kLook, kLook)));
    return contains(head.substr(0, 1024), kSvgMark);
}

} // namespace

OwnOutput ownOutputOf(const std::string& path) {
    platform::os::FileStatus status;
    platform::os::File file = platform::os::File::openForReading(path, status);
    if (!file.isOpen() || status.kind != platform::os::FileKind::Regular) return OwnOutput::None;
    if (status.size == 0) return OwnOutput::Empty;
    const std::string head = readAt(file, 0, kLook);
    if (isFigure(file, status.size, head)) return OwnOutput::Figure;
    const std::string line = firstLine(head);
    if (line == kCloudCoverHeader) return OwnOutput::CloudCover;
    if (line == kCombinedHeader) return OwnOutput::Combined;
    if (isDetailsHeader(line)) return OwnOutput::Details;
    if (line.starts_with(kMonthlyHeaderStart)) return OwnOutput::Monthly;
    return OwnOutput::None;
}

} // namespace conversion
