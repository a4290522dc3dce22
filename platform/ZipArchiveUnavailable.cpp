// Archives in a build without libzip, such as the Windows build (Debian has no libzip for mingw-w64): an
// archive is still recognised, and refused with a message that says what to do instead.
#include "ZipArchive.h"

#include "Exceptions.h"
#include "TextEncoding.h"

namespace platform {

ZipArchive::ZipArchive(const std::string& path) {
    throw Exception(
        "Cannot open archive \"" + printable(path) +
        "\". This build of the program reads no zip archives; unpack it and convert its CSV file");
}

// No archive is ever open, so nothing below is reached.
struct ZipEntryReader::State {};
ZipEntryReader::ZipEntryReader() = default;
ZipEntryReader::~ZipEntryReader() = default;
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept = default;

std::size_t ZipEntryReader::read(char*, std::size_t) {
    return 0;
}

std::uint64_t ZipEntryReader::outputLimit() const {
    return 0;
}

std::size_t ZipEntryReader::sizeHint() const {
    return 0;
}

std::string ZipEntryReader::readAll() {
    return {};
}

ZipArchive::~ZipArchive() = default;

ZipEntryReader ZipArchive::open(const std::string&, std::uint64_t) const {
    return {};
}

std::string ZipArchive::read(const std::string&, std::uint64_t) const {
    return {};
}

} // namespace platform
