// The record log gives back every record as it was appended, across its blocks, whatever the date
// parts and values.
#include "conversion/RecordLog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using conversion::detail::Record;
using conversion::detail::RecordLog;

TEST(RecordLog, GivesBackEveryRecordInOrder) {
    const std::vector<Record> kinds = {
        {22.7f, {15, 3, 2001}},
        {conversion::kNoValue, {-1, -1, -1}}, // nothing written, no value
        {conversion::kFiveFields, {31, 12, -1}},
        {0.0f, {0, 0, 0}},
        {std::numeric_limits<float>::infinity(), {-1, 4, 99999}},
        {8999.999f, {2147483647, 12, 2147483647}}, // the longest record
        {127.0f, {127, -1, 128}},                  // both sides of a base-128 digit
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
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(want.value)) << i;
        ASSERT_EQ(got.own.day, want.own.day) << i;
        ASSERT_EQ(got.own.month, want.own.month) << i;
        ASSERT_EQ(got.own.year, want.own.year) << i;
    }
    EXPECT_FALSE(cursor.next(got));
    RecordLog empty;
    EXPECT_FALSE(RecordLog::Cursor(empty).next(got));
}

} // namespace
