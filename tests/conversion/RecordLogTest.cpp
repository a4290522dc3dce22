// The record log gives back every record as it was appended, across its blocks, whatever the kinds,
// date parts and values.
#include "conversion/RecordLog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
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

} // namespace
