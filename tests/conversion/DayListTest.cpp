#include "conversion/RunResults.h"
#include "conversion/RunSummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using conversion::DayKind;
using conversion::DayList;
using conversion::DayResult;
using conversion::FractionBasis;

namespace {

// Bit for bit, so that a not-a-number's sign or a last-place difference cannot pass.
void expectSameDay(const DayResult& got, const DayResult& want) {
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(std::memcmp(&got.exposure, &want.exposure, sizeof got.exposure), 0) << got.exposure;
    EXPECT_EQ(std::memcmp(&got.fraction, &want.fraction, sizeof got.fraction), 0)
        << got.fraction << " for " << want.fraction;
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.capped, want.capped);
}

// A day as a run makes it: its fraction and cap from the basis.
DayResult runDay(const FractionBasis& basis, int year, int month, int day, float exposure,
                 DayKind kind = DayKind::Observed) {
    DayResult result{day, month, year, exposure, 0, kind, false};
    result.fraction = basis.fraction(exposure, year, month, day, result.capped);
    return result;
}

FractionBasis monthlyBasis() {
    FractionBasis basis;
    for (std::size_t month = 1; month <= 12; ++month)
        basis.monthly[month] = 20.0f + 0.37f * float(month);
    basis.monthly[5] = 0; // a month without a reference: fractions of infinity and not-a-number
    return basis;
}

} // namespace

TEST(DayList, EveryDayComesBackAsItWentIn) {
    FractionBasis clearSky;
    clearSky.clearSky = conversion::solar::Site{-31.93, 15};
    struct Row {
        const char* name;
        FractionBasis basis;
        std::vector<DayResult> days;
    };
    const FractionBasis monthly = monthlyBasis();
    const Row rows[] = {
        {"a run's days by the month's reference",
         monthly,
         {runDay(monthly, 1990, 1, 1, 21.3f), runDay(monthly, 1990, 1, 2, 23.0f, DayKind::Filled),
          runDay(monthly, 1990, 2, 3, -9999.0f, DayKind::NoValue),
          runDay(monthly, 1990, 3, 4, 9999.0f, DayKind::Unfilled), runDay(monthly, 1990, 5, 1, 0.0f),
          runDay(monthly, 1990, 5, 2, 12.5f), runDay(monthly, 1990, 0, 31, 12.5f),
          runDay(monthly, 0, 12, 0, 1e-40f)}},
        {"a run's days by the clear sky",
         clearSky,
         {runDay(clearSky, 2001, 6, 21, 11.2f), runDay(clearSky, 2001, 12, 21, 40.0f),
          runDay(clearSky, 2001, 0, 3, 10.0f)}},
        {"dates beyond the packed fields",
         monthly,
         {runDay(monthly, 2147483647, 12, 33554431, 5.0f), runDay(monthly, 1990, 12, 33554432, 5.0f),
          runDay(monthly, 1990, 4, 2147483647, 5.0f), runDay(monthly, 1990, 16, 1, 5.0f),
          runDay(monthly, -1, 1, -5, 5.0f)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DayList list;
        list.restart(row.basis, true);
        for (const DayResult& day : row.days)
            list.append(day);
        ASSERT_EQ(list.size(), row.days.size());
        for (std::size_t i = 0; i < row.days.size(); ++i) {
            SCOPED_TRACE("day " + std::to_string(i));
            expectSameDay(list[i], row.days[i]);
        }
        std::size_t i = 0;
        for (const DayResult& day : list)
            expectSameDay(day, row.days[i++]);
        EXPECT_EQ(i, row.days.size());
        expectSameDay(list.front(), row.days.front());
        expectSameDay(list.back(), row.days.back());
    }
}

TEST(DayList, DaysNotKeptAreStillCounted) {
    const FractionBasis basis = monthlyBasis();
    const std::vector<DayResult> days = {
        runDay(basis, 1990, 1, 1, 21.3f),
        runDay(basis, 1990, 1, 2, 23.0f, DayKind::Filled),
        runDay(basis, 1990, 2, 3, -9999.0f, DayKind::NoValue),
        runDay(basis, 1990, 3, 4, 9999.0f, DayKind::Unfilled),
        runDay(basis, 1990, 0, 5, 40.0f),
        runDay(basis, 1991, 7, 6, 40.0f),
    };
    conversion::RunResults kept;
    conversion::RunResults counted;
    kept.days.restart(basis, true);
    counted.days.restart(basis, false);
    for (const DayResult& day : days) {
        kept.days.append(day);
        counted.days.append(day);
    }
    EXPECT_EQ(kept.days.size(), days.size());
    EXPECT_TRUE(counted.days.empty());
    EXPECT_EQ(counted.days.begin(), counted.days.end());
    const std::string line = conversion::formatSummaryLine(conversion::summarize(kept));
    EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(counted)), line);
    EXPECT_EQ(line.substr(0, line.find(" slots_offered")),
              "first=1990-01-01 last=1991-07-06 days=6 observed=3 filled=1 unfilled=1 novalue=1 capped=5 "
              "months_without_reference=1,2,3,7");

    // A list filled again starts from nothing.
    counted.days.restart(basis, true);
    EXPECT_EQ(counted.days.tally().days, 0);
    EXPECT_EQ(conversion::summarize(counted).days, 0);
}
