#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// One entry of an archive a test builds with libzip.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool encrypted = false; // AES-256 with a password
    bool folder = false;    // a folder entry; bytes are ignored
};

// Writes an archive of the entries (deflated) at path; aborts the test program when libzip fails,
// since every later check would be meaningless.
inline void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) std::abort();
    for (const ZipEntry& entry : entries) {
        if (entry.folder) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) std::abort();
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) std::abort();
        if (entry.encrypted &&
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0)
            std::abort();
    }
    if (zip_close(archive) != 0) std::abort();
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Makes the first entry of an archive claim another uncompressed size, in its local header and in the
// central directory alike, as a hand-made archive could.
inline void claimSize(std::string& archive, std::uint32_t size) {
    const std::size_t local = archive.find(std::string("PK\x03\x04", 4));
    const std::size_t central = archive.find(std::string("PK\x01\x02", 4));
    if (local == std::string::npos || central == std::string::npos) std::abort();
    putLittle32(archive, local + 22, size);
    putLittle32(archive, central + 24, size);
}

// Bytes that deflate cannot shrink, so that an entry's compressed size is about its real size.
inline std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace testsupport
