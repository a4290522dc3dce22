// The record log gives back every record as it was appended, across its blocks, whatever the kinds,
// date parts and values, and however many lines without a date or a value come in a row.
#include "conversion/RecordLog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using conversion::Record;
using conversion::ValueKind;
using conversion::detail::RecordLog;

constexpr std::nullopt_t kAbsent = std::nullopt;

TEST(RecordLog, GivesBackEveryRecordInOrder) {
    const std::vector<Record> kinds = {
        {ValueKind::Observed, 22.7f, 15, 3, 2001},
        {ValueKind::NoValue, 0, kAbsent, kAbsent, kAbsent}, // nothing written, no value
        {ValueKind::NoValueColumn, 0, 31, 12, kAbsent},
        {ValueKind::Observed, 0.0f, 0, 0, 0},
        {ValueKind::Gap, std::numeric_limits<float>::infinity(), kAbsent, 4, 99999},
        {ValueKind::Gap, 9000.0f, 2147483647, 12, 2147483647}, // the longest record
        {ValueKind::Observed, 8999.999f, 127, kAbsent, 128},   // both sides of a base-128 digit
    };
    RecordLog log;
    std::vector<Record> appended;
    // Enough records to fill several blocks, so that the cursor crosses from one to the next.
    for (int i = 0; i < 1'000'000; ++i) {
        appended.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()]);
        log.append(appended.back());
    }
    RecordLog::Cursor cursor(log);
    Record got;
    for (std::size_t i = 0; i < appended.size(); ++i) {
        ASSERT_TRUE(cursor.next(got)) << "record " << i;
        const Record& want = appended[i];
        ASSERT_EQ(got.kind, want.kind) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.exposure), std::bit_cast<std::uint32_t>(want.exposure))
            << i;
        ASSERT_EQ(got.day, want.day) << i;
        ASSERT_EQ(got.month, want.month) << i;
        ASSERT_EQ(got.year, want.year) << i;
    }
    EXPECT_FALSE(cursor.next(got));
    RecordLog empty;
    EXPECT_FALSE(RecordLog::Cursor(empty).next(got));
}

void expectSameRecords(RecordLog& log, const std::vector<Record>& appended) {
    RecordLog::Cursor cursor(log);
    Record got;
    for (std::size_t i = 0; i < appended.size(); ++i) {
        ASSERT_TRUE(cursor.next(got)) << "record " << i;
        ASSERT_EQ(got, appended[i]) << "record " << i;
    }
    EXPECT_FALSE(cursor.next(got));
}

TEST(RecordLog, GivesBackRunsOfLinesWithoutDateOrValue) {
    const Record empty{ValueKind::NoValue, 0, kAbsent, kAbsent, kAbsent};
    const Record fiveFields{ValueKind::NoValueColumn, 0, kAbsent, kAbsent, kAbsent};
    const Record dated{ValueKind::Observed, 22.7f, 15, 3, 2001};
    const Record valueOnly{ValueKind::Gap, 9999.0f, kAbsent, kAbsent, kAbsent};
    const Record monthOnly{ValueKind::NoValue, 0, kAbsent, 4, kAbsent};
    struct Part {
        Record record;
        int times;
    };
    struct Row {
        std::string name;
        std::vector<Part> parts;
    };
    // Runs that meet the end of a block.
    std::vector<Part> manyBlocks;
    for (int i = 0; i < 150'000; ++i) {
        manyBlocks.push_back({dated, 3});
        manyBlocks.push_back({empty, 7});
    }
    const std::vector<Row> rows = {
        {"one", {{empty, 1}}},
        {"two", {{empty, 2}}},
        {"each side of a base-128 digit",
         {{empty, 127}, {dated, 1}, {empty, 128}, {dated, 1}, {empty, 16385}}},
        {"unlike kinds are runs of their own", {{empty, 3}, {fiveFields, 3}, {empty, 1}, {fiveFields, 2}}},
        {"a dated line ends a run", {{dated, 1}, {empty, 5}, {dated, 2}, {empty, 5}}},
        {"a value or a month is no run",
         {{empty, 2}, {valueOnly, 3}, {empty, 2}, {monthOnly, 3}, {empty, 2}}},
        {"many blocks", manyBlocks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordLog log;
        std::vector<Record> appended;
        for (const Part& part : row.parts)
            for (int i = 0; i < part.times; ++i) {
                appended.push_back(part.record);
                log.append(part.record);
            }
        expectSameRecords(log, appended);
    }
}

} // namespace
