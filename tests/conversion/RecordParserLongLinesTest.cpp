// The record parser looks for delimiters eight bytes at a time, in blocks of 64: fields of every length
// and position across those boundaries must read as they do in a short line.
#include "conversion/RecordParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(RecordParserLongLines, FieldsAcrossWordAndBlockBoundaries) {
    std::mt19937 random(3);
    const char delimiters[] = {',', ';', '/'};
    const auto delimiter = [&] { return delimiters[random() % 3]; };
    const auto letters = [&](std::size_t length) {
        std::string text(length, ' ');
        for (char& c : text)
            c = static_cast<char>('A' + random() % 26);
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const int year = 1900 + static_cast<int>(random() % 200);
        const int month = 1 + static_cast<int>(random() % 12);
        const int day = 1 + static_cast<int>(random() % 31);
        const int tenths = static_cast<int>(random() % 400);
        std::string line = letters(random() % 90) + delimiter() + letters(random() % 90) + delimiter();
        line += std::string(random() % 3, '0') + std::to_string(year) + delimiter() + std::to_string(month) +
                delimiter() + std::to_string(day);
        const unsigned shape = random() % 3;
        float expected = conversion::kFiveFields;
        if (shape == 1) line += delimiter(); // a five-field line that ends in its delimiter
        if (shape == 2) {
            line += delimiter() + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
            expected = static_cast<float>(tenths) / 10.0f;
            for (unsigned extra = random() % 4; extra > 0; --extra)
                line += delimiter() + letters(random() % 70);
        }
        SCOPED_TRACE(line);
        std::int32_t d = 0, m = 0, y = 0;
        ASSERT_EQ(conversion::ReadLine(line, 5, 4, 3, 6, d, m, y), expected);
        ASSERT_EQ(y, year);
        ASSERT_EQ(m, month);
        ASSERT_EQ(d, day);
    }
}

} // namespace
