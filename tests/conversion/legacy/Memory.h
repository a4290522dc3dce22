#pragma once

#include <cstddef>
#include <cstring>

namespace legacy {

// Asks the system to back a large block of fresh memory with 2 MiB pages, so that filling it costs one
// page fault per 2 MiB rather than one per 4 KiB. Blocks under 4 MiB are left as they are.
void adviseLargeBlock(void* start, std::size_t size);

// Copies n bytes that may overlap, like memmove. Record lines and their numbers are mostly 4 to 32 bytes
// long: such a text is moved as two words that overlap in the middle, both read before either is written,
// which spares the library call that dominates the cost of copying a short line.
inline void copyBytes(char* to, const char* from, std::size_t n) {
    const auto twoWords = [&]<std::size_t kWord>() {
        char head[kWord];
        char tail[kWord];
        std::memcpy(head, from, kWord);
        std::memcpy(tail, from + n - kWord, kWord);
        std::memcpy(to, head, kWord);
        std::memcpy(to + n - kWord, tail, kWord);
    };
    if (n >= 16 && n <= 32)
        twoWords.template operator()<16>();
    else if (n >= 8 && n < 16)
        twoWords.template operator()<8>();
    else if (n >= 4 && n < 8)
        twoWords.template operator()<4>();
    else if (n != 0)
        std::memmove(to, from, n);
}

} // namespace legacy
