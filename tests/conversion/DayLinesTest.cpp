// The day lines' writer: a chunk at a time, in order, in the file's encoding; behind, on a thread of its
// own, with what the file raised reaching the caller.
#include "conversion/DayLines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using conversion::detail::ChunkWriter;
using conversion::detail::kDayLineRoom;

// Enough lines for several chunks.
constexpr int kLines = 200000;

std::string writeLines(bool behind, platform::TextEncoding encoding, std::string& file) {
    ChunkWriter writer([&file](std::string_view bytes) { file.append(bytes); }, encoding, behind);
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        const std::string line = "line " + std::to_string(i);
        if (i % 2 == 0) {
            writer.writeLine(line);
        } else {
            char* p = writer.room(kDayLineRoom);
            p = std::copy(line.begin(), line.end(), p);
            *p++ = '\r';
            *p++ = '\n';
            writer.advance(p);
        }
        expected += line + "\r\n";
    }
    writer.finish();
    return expected;
}

TEST(DayLines, BehindWritesTheSameBytes) {
    for (const auto encoding : {platform::TextEncoding::Ansi, platform::TextEncoding::Utf16BE}) {
        std::string alone;
        std::string behind;
        const std::string expected = writeLines(false, encoding, alone);
        writeLines(true, encoding, behind);
        EXPECT_TRUE(behind == alone);
        if (encoding == platform::TextEncoding::Ansi) {
            EXPECT_TRUE(alone == expected);
        }
        EXPECT_GT(alone.size(), std::size_t{3} << 19) << "several chunks";
    }
}

TEST(DayLines, BehindRaisesWhatTheFileRaised) {
    std::size_t calls = 0;
    ChunkWriter writer(
        [&calls](std::string_view) {
            // The first call takes the (empty) byte-order mark; the second, the first chunk, fails.
            if (++calls == 2) throw std::runtime_error("Stream write error");
        },
        platform::TextEncoding::Ansi, true);
    try {
        for (int i = 0; i < kLines; ++i)
            writer.writeLine("a line of the file");
        writer.finish();
        ADD_FAILURE() << "nothing raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(calls, 2u) << "no chunk is taken after the one that failed";
}

} // namespace
