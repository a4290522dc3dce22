#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every length around the word sizes, copied forwards, backwards and in place within one buffer: the
// result must be memmove's.
TEST(Memory, CopyBytesMovesLikeMemmove) {
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int shift : {-9, -3, 0, 3, 9, 45}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", destination shifted by " +
                         std::to_string(shift));
            std::string source(120, '\0');
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<char>('a' + i % 26);
            std::string expected = source;
            std::string actual = source;
            const std::size_t from = 20;
            const auto to = static_cast<std::size_t>(static_cast<int>(from) + shift);
            std::memmove(expected.data() + to, expected.data() + from, length);
            platform::copyBytes(actual.data() + to, actual.data() + from, length);
            EXPECT_EQ(actual, expected);
        }
    }
}

} // namespace
