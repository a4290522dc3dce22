#include "conversion/RecordParser.h"
#include "Errors.h"
#include "conversion/Errors.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

using conversion::parseRecordLine;
using conversion::Record;
using conversion::ValueKind;

namespace conversion {
// Shows a record in a failure message as kind, exposure and date.
void PrintTo(const Record& record, std::ostream* out) {
    static const char* const kKinds[] = {"observed", "gap", "no value", "no value column"};
    const auto part = [](const std::optional<std::int32_t>& number) {
        return number ? std::to_string(*number) : std::string("-");
    };
    *out << kKinds[static_cast<int>(record.kind)] << " " << record.exposure << " " << part(record.year) << "/"
         << part(record.month) << "/" << part(record.day);
}
} // namespace conversion

namespace {

using namespace std::string_view_literals;

constexpr std::nullopt_t kAbsent = std::nullopt;

Record observed(float exposure, std::optional<std::int32_t> year, std::optional<std::int32_t> month,
                std::optional<std::int32_t> day) {
    return {ValueKind::Observed, exposure, day, month, year};
}

Record without(ValueKind kind, std::optional<std::int32_t> year = kAbsent,
               std::optional<std::int32_t> month = kAbsent, std::optional<std::int32_t> day = kAbsent) {
    return {kind, 0, day, month, year};
}

TEST(RecordParser, ReadsDatesAndValuesOfTheRunsColumns) {
    struct Row {
        const char* line;
        Record record;
    };
    const Row rows[] = {
        {"X,Y,2001,3,15,22.7", observed(22.7f, 2001, 3, 15)},
        {"X,Y,2001,3,15,", without(ValueKind::NoValueColumn, 2001, 3, 15)}, // five fields
        {"X,Y,2001,3,15", without(ValueKind::NoValueColumn, 2001, 3, 15)},
        {"X,Y,2001,3,15,,", without(ValueKind::NoValue, 2001, 3, 15)}, // six fields, the sixth empty
        {"X,Y,2001,3,15,,Z", without(ValueKind::NoValue, 2001, 3, 15)},
        {"X,Y,2001,3,15,22.7,", observed(22.7f, 2001, 3, 15)}, // a delimiter at the end opens no field
        {"X,Y,2001,3,15,22.7,Z", observed(22.7f, 2001, 3, 15)},
        {"X;Y;2001;3;15;22.7", observed(22.7f, 2001, 3, 15)},
        {"X,Y,2001/3/15,22.7", observed(22.7f, 2001, 3, 15)}, // a slashed date fills three fields
        {"", without(ValueKind::NoValue)},
        {",,,,,", without(ValueKind::NoValueColumn)},
        {",,,,,,", without(ValueKind::NoValue)},
        {"a,b,c,d,e", without(ValueKind::NoValueColumn)},
        {"X,Y,2001,3,15, 22.7", without(ValueKind::NoValue, 2001, 3, 15)}, // nothing is trimmed
        {"X,Y,2001,3,15,22.7 ", without(ValueKind::NoValue, 2001, 3, 15)},
        {"X,Y,2001,3,15,-1", without(ValueKind::NoValue, 2001, 3, 15)},
        {"X,Y,2001,3,15,2e3", without(ValueKind::NoValue, 2001, 3, 15)},
        {"X,Y,2001,3,15,1.2.3.4", without(ValueKind::NoValue, 2001, 3, 15)}, // three dots: not a number
        {"X,Y,2001,3,15,0.1", observed(0.1f, 2001, 3, 15)},
        {"X,Y,2001,3,15,8999.99", observed(8999.99f, 2001, 3, 15)},
        {"X,Y,2001,3,15,9000", {ValueKind::Gap, 9000.0f, 15, 3, 2001}}, // the gap threshold
        {"X,Y,2001,3,15,9999", {ValueKind::Gap, 9999.0f, 15, 3, 2001}},
        {"X,Y,007,3,15,1", observed(1.0f, 7, 3, 15)},
        {"X,Y,2147483647,3,15,1", observed(1.0f, 2147483647, 3, 15)},
        {"X,Y,,3,15,1", observed(1.0f, kAbsent, 3, 15)}, // an empty date field writes no part
        {"X,Y,year,3,15,1", observed(1.0f, kAbsent, 3, 15)},
        {"X,Y,2001,-3,15,1", observed(1.0f, 2001, kAbsent, 15)},
        {"X,Y,2001,13,99,1", observed(1.0f, 2001, 13, 99)}, // no range test here
        {"X,Y,2001,0,15,1", observed(1.0f, 2001, 0, 15)},
        {"X,Y,2001,3", without(ValueKind::NoValue, 2001, 3)},
        {"1,2,3,4,5,6,7,8", observed(6.0f, 3, 4, 5)},
        {",,1,2,3,4", observed(4.0f, 1, 2, 3)}, // a field ending too near the line's start for one load
        {"X,Y,12345,03,0015,122.75", observed(122.75f, 12345, 3, 15)}, // fields over four bytes
        {"X,Y,2001,3,15,22.7,1.2.3", observed(22.7f, 2001, 3, 15)},    // later fields are never converted
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(parseRecordLine(row.line), row.record);
        EXPECT_EQ(conversion::detail::parseRecordLinePlainly(row.line), row.record);
    }
}

TEST(RecordParser, ConversionErrorsNameTheFirstFieldRefused) {
    struct Row {
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        {"X,Y,2001.0,3,15,1", "'2001.0' is not a valid integer value"},
        {"X,Y,2147483648,3,15,1", "'2147483648' is not a valid integer value"},
        {"X,Y,2001,3,1.5,1", "'1.5' is not a valid integer value"},
        {"X,Y,2001,3,1.5,1.2.3", "'1.5' is not a valid integer value"},
        {"X,Y,2001,3,15,1.2.3", "'1.2.3' is not a valid floating point value"},
        {"X,Y,2001,3,15,.", "'.' is not a valid floating point value"},
        {"X,Y,2001,3,15,.5.", "'.5.' is not a valid floating point value"},
        // The decimal comma of some regional settings is never a decimal mark in a record.
        {"X,Y,2001,3,15,1..", "'1..' is not a valid floating point value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        for (auto parse : {parseRecordLine, conversion::detail::parseRecordLinePlainly}) {
            EXPECT_EQ(testsupport::messageOf<conversion::ConvertError>([&] { parse(row.line); }),
                      row.message);
        }
    }
}

// The result of one way of reading a line: its record, or the text of the error it raised.
struct Outcome {
    Record record;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    if (!outcome.error.empty()) {
        *out << "error " << outcome.error;
        return;
    }
    conversion::PrintTo(outcome.record, out);
}

Outcome outcomeOf(Record (*parse)(std::string_view), std::string_view line) {
    try {
        return {parse(line), {}};
    } catch (const conversion::ConvertError& error) {
        return {{}, error.what()};
    }
}

// The shortcut for short lines must read every line as the plain way does: generated lines of every
// shape, fields across the 16-byte strides and the 64 bytes the shortcut looks at, then the same
// lines spoiled a byte at a time.
TEST(RecordParser, ShortcutReadsEveryLineAsThePlainWay) {
    std::mt19937 random(3);
    const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
    const auto text = [&](std::size_t length) {
        std::string field(length, ' ');
        for (char& c : field)
            c = pick("ABCxyz0123456789..,;/ -\r\0"sv);
        return field;
    };
    const auto digits = [&](std::size_t length) {
        std::string field(length, '0');
        for (char& c : field)
            c = pick("0123456789");
        return field;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        std::string line = text(random() % 40) + pick(",;/") + text(random() % 40);
        for (int field = 0; field < 4; ++field) {
            line += pick(",;/");
            switch (random() % 6) {
            case 0:
                line += text(random() % 6);
                break;
            case 1:
                line += digits(random() % 12);
                break;
            case 2:
                line += digits(random() % 5) + "." + digits(random() % 5);
                break;
            default:
                line += digits(1 + random() % 4);
                break;
            }
        }
        if (random() % 2 == 0) line += pick(",;/") + text(random() % 70);
        lines.push_back(line);
        std::string spoiled = line;
        spoiled[random() % spoiled.size()] = pick(",;/.9A\0"sv);
        lines.push_back(spoiled);
        lines.push_back(line.substr(0, random() % (line.size() + 1)));
    }
    int differing = 0;
    for (const std::string& line : lines) {
        const Outcome shortcut = outcomeOf(parseRecordLine, line);
        const Outcome plain = outcomeOf(conversion::detail::parseRecordLinePlainly, line);
        EXPECT_EQ(shortcut, plain) << "line \"" << line << "\"";
        if (!(shortcut == plain) && ++differing == 10) break;
    }
}

// Fields of every length and position across the strides and the first 64 bytes read as they do in a
// short line.
TEST(RecordParser, FieldsAcrossStridesAndTheFirst64Bytes) {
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
        Record expected = without(ValueKind::NoValueColumn, year, month, day);
        if (shape == 1) line += delimiter(); // a five-field line that ends in its delimiter
        if (shape == 2) {
            line += delimiter() + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
            expected = observed(static_cast<float>(tenths) / 10.0f, year, month, day);
            for (unsigned extra = random() % 4; extra > 0; --extra)
                line += delimiter() + letters(random() % 70);
        }
        SCOPED_TRACE(line);
        ASSERT_EQ(parseRecordLine(line), expected);
    }
}

} // namespace

// parseRecordLine on hostile lines: every line of any length and any bytes gives a record, or the
// conversion error naming its field; nothing else.
namespace {

using namespace std::string_literals;
using conversion::Record;
using conversion::ValueKind;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct LineCase {
    const char* name;
    std::string line;
    Record record;
    std::string error = {};
};

TEST(RecordParser, HostileLines) {
    const std::string millionDigits(1'000'000, '9');
    const LineCase cases[] = {
        {"a million characters without a delimiter", std::string(1'000'000, 'x'), {}},
        {"a million delimiters", std::string(1'000'000, ','), {}},
        {"a million-digit value overflows the float: a gap",
         "X,Y,2001,3,15," + millionDigits,
         {ValueKind::Gap, kInfinity, 15, 3, 2001}},
        {"a million-digit fraction",
         "X,Y,2001,3,15,0." + millionDigits,
         {ValueKind::Observed, 1.0f, 15, 3, 2001}},
        {"a value below the smallest float",
         "X,Y,2001,3,15,0." + std::string(100, '0') + "1",
         {ValueKind::Observed, 0.0f, 15, 3, 2001}},
        {"a million-digit year",
         "X,Y," + millionDigits + ",3,15,1",
         {},
         "'" + millionDigits + "' is not a valid integer value"},
        {"NUL in the value", "X,Y,2001,3,15,2\0"s, {ValueKind::NoValue, 0, 15, 3, 2001}},
        {"NUL in the year",
         "X,Y,20\0"
         "01,3,15,2"s,
         {ValueKind::Observed, 2.0f, 15, 3, kAbsent}},
        {"binary bytes in the fields never converted",
         "\xFF\xFE,\x80\x00,2001,3,15,22.5,\xC0"s,
         {ValueKind::Observed, 22.5f, 15, 3, 2001}},
        {"a CR left in the value", "X,Y,2001,3,15,22.5\r", {ValueKind::NoValue, 0, 15, 3, 2001}},
        {"months 0 and 13 and a day of 99 pass as read",
         "X,Y,2001,13,99,1",
         {ValueKind::Observed, 1.0f, 99, 13, 2001}},
        {"month 0", "X,Y,2001,0,1,1", {ValueKind::Observed, 1.0f, 1, 0, 2001}},
        {"the value past the first 64 bytes",
         std::string(70, 'x') + ",Y,2001,3,15,22.5",
         {ValueKind::Observed, 22.5f, 15, 3, 2001}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Record record;
        try {
            record = conversion::parseRecordLine(c.line);
        } catch (const conversion::ConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(record.kind, c.record.kind);
            EXPECT_EQ(record.exposure, c.record.exposure);
            EXPECT_EQ(record.day, c.record.day);
            EXPECT_EQ(record.month, c.record.month);
            EXPECT_EQ(record.year, c.record.year);
        }
    }
}

} // namespace
