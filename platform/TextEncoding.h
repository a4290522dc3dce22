#pragma once

#include <string>
#include <string_view>

namespace platform {

// The encodings the line reader knows: its lines are always given as 8-bit text (UTF-8 here), and the
// encoding only tells how the file was read and how it is written back.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The byte-order mark of an encoding; empty for Ansi.
std::string_view byteOrderMark(TextEncoding encoding);

// The encoding a file's leading bytes announce, and the length of that mark.
TextEncoding detectEncoding(std::string_view bytes, std::size_t& markLength);

// Both raise EncodingError on bytes that are not valid in their encoding.
void validateUtf8(std::string_view text);
// UTF-16 appended to out as UTF-8, for text decoded a piece at a time.
void appendUtf16AsUtf8(std::string& out, std::string_view bytes, bool bigEndian);

// For text that arrives in pieces: how many leading bytes end on a whole character, so that a character
// cut by the end of a piece waits for the next. Bytes that can never make a character are counted in, to
// be refused when they are decoded.
std::size_t wholeUtf8Length(std::string_view bytes);
std::size_t wholeUtf16Length(std::string_view bytes, bool bigEndian);

// Appends text, which must be valid UTF-8, as UTF-16 to out; raises EncodingError otherwise.
void appendUtf16(std::string& out, std::string_view utf8, bool bigEndian);

// Text from outside (a path, an archive's entry name, a note's line) made safe to print or show: every
// control character, NUL and escape included, becomes '?', so that it can neither cut a message short
// nor drive a terminal. So do C1 controls, as a UTF-8 character or as a byte outside any UTF-8 one.
std::string printable(std::string_view text);

// The same in double quotes, and cut short after at most longest bytes with "..." (never inside a UTF-8
// character), for a name from outside that may be very long, such as an archive's entry name.
std::string quotedPrintable(std::string_view text, std::size_t longest = 200);

} // namespace platform
