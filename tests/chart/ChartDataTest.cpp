#include "chart/ChartData.h"
#include "Days.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using conversion::DayKind;
using conversion::DayResult;
using conversion::RunResults;

namespace {

constexpr double kDay = 86400.0;

using testsupport::makeDay;

double timeOf(int year, int month, int dayOfMonth) {
    long long days = 0;
    EXPECT_TRUE(chart::daysSinceEpoch(year, month, dayOfMonth, days));
    return double(days) * kDay;
}

// A day as the chart keeps it: date, exposure, fraction, filled, capped.
struct ExpectedDay {
    int year, month, day;
    double exposure, fraction;
    bool filled, capped;
};

} // namespace

TEST(ChartData, DatesAreDaysSinceTheEpoch) {
    struct Row {
        int year, month, day;
        bool valid;
        long long days;
    };
    const Row rows[] = {
        {1970, 1, 1, true, 0},
        {1990, 1, 1, true, 7305},
        {2000, 2, 29, true, 11016},
        {1969, 12, 31, true, -1},
        {1900, 2, 29, false, 0},
        {2001, 6, 31, false, 0},
        {1990, 0, 5, false, 0},
        {1990, 13, 1, false, 0},
        {1990, 1, 0, false, 0},
        {1990, 1, 257, false, 0},           // not day 1: a day number is not taken modulo 256
        {-400000, 2, 29, true, -146816469}, // far beyond the years the calendar's types hold
        {32767, 12, 31, true, 11248737},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" +
                     std::to_string(row.day));
        long long days = 0;
        ASSERT_EQ(chart::daysSinceEpoch(row.year, row.month, row.day, days), row.valid);
        if (row.valid) {
            EXPECT_EQ(days, row.days);
        }
    }
}

// One small run with every kind of day: which days the chart draws, and with what.
TEST(ChartData, KeepsObservedAndFilledDaysInDateOrder) {
    RunResults run;
    run.months[1].reference = 40;
    run.months[2].reference = 40;
    testsupport::keepDays(run, {
                                   makeDay(1990, 1, 3, 44),                      // capped
                                   makeDay(1990, 1, 1, 20),                      // out of order: sorted first
                                   makeDay(1990, 1, 2, 25, DayKind::Filled),     // 0.625
                                   makeDay(1990, 1, 4, 9999, DayKind::Unfilled), // no real fraction: left out
                                   makeDay(1990, 1, 5, -9999, DayKind::NoValue), // left out
                                   makeDay(1990, 0, 6, 10), // month 0 has no date: left out
                                   makeDay(1990, 2, 1, 12),
                               });
    const chart::ChartData data = chart::buildChartData(run);

    const std::vector<ExpectedDay> expected = {
        {1990, 1, 1, 20, 0.5, false, false},
        {1990, 1, 2, 25, 0.625, true, false},
        {1990, 1, 3, 44, 1.0, false, true},
        {1990, 2, 1, 12, 0.3, false, false},
    };
    ASSERT_EQ(data.days.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("day " + std::to_string(i));
        const chart::ChartDay& got = data.days[i];
        const ExpectedDay& want = expected[i];
        EXPECT_EQ(got.time, timeOf(want.year, want.month, want.day));
        EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day,
                  want.year * 10000 + want.month * 100 + want.day);
        EXPECT_DOUBLE_EQ(got.exposure, want.exposure);
        EXPECT_DOUBLE_EQ(got.fraction, want.fraction);
        EXPECT_EQ(got.filled, want.filled);
        EXPECT_EQ(got.capped, want.capped);
    }
    // The summary counts every line, drawn or not.
    EXPECT_EQ(data.summary.days, 7);
    EXPECT_EQ(data.summary.unfilled, 1);
    EXPECT_EQ(data.summary.noValue, 1);
    // Capped as a run caps them: the unfilled day's 9999 and month 0's day, which has no reference, too.
    EXPECT_EQ(data.summary.capped, 3);
}

TEST(ChartData, RunningMeanCoversTheLastThirtyCalendarDays) {
    RunResults run;
    run.months[6].reference = 10;
    run.months[8].reference = 10;
    // Days 1 to 30 of June at 0.2 and 1.0 alternately, then a 40-day hole, then two days.
    std::vector<DayResult> days;
    for (int d = 1; d <= 30; ++d)
        days.push_back(makeDay(2000, 6, d, d % 2 ? 2 : 10));
    days.push_back(makeDay(2000, 8, 10, 4));
    days.push_back(makeDay(2000, 8, 11, 8));
    testsupport::keepDays(run, days);
    const chart::ChartData data = chart::buildChartData(run);
    ASSERT_EQ(data.runningMean.size(), 32u);
    struct Row {
        std::size_t index;
        double mean;
        const char* why;
    };
    const Row rows[] = {
        {0, 0.2, "the first day is its own mean"},
        {1, 0.6, "two days"},
        {29, 0.6, "thirty days, fifteen of each"},
        {30, 0.4, "after the hole the old days have left the window"},
        {31, 0.6, "the two days after the hole"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_NEAR(data.runningMean[row.index].value, row.mean, 1e-12);
    }
}

TEST(ChartData, MonthlyTablesAndMonthsWithoutReference) {
    RunResults run;
    run.months[1].reference = 50;
    run.months[12].reference = 40;
    testsupport::keepDays(
        run, {
                 makeDay(1991, 1, 1, 20), // 0.4
                 makeDay(1991, 1, 2, 40),
                 makeDay(1991, 1, 3, 35, DayKind::Filled),     // for the heat map, not the mean exposure
                 makeDay(1991, 3, 1, 9999, DayKind::Unfilled), // March: no usable day, no reference
                 makeDay(1993, 12, 31, 10),
                 makeDay(1993, 12, 30, -9999, DayKind::NoValue),
             });
    const chart::ChartData data = chart::buildChartData(run);

    EXPECT_EQ(data.firstYear, 1991);
    ASSERT_EQ(data.yearCount, 3);
    ASSERT_EQ(data.monthlyMean.size(), 36u);
    for (std::size_t cell = 0; cell < data.monthlyMean.size(); ++cell) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        if (cell == 0)
            EXPECT_NEAR(data.monthlyMean[cell], (0.4 + 0.8 + 0.7) / 3, 1e-12);
        else if (cell == 2 * 12 + 11)
            EXPECT_DOUBLE_EQ(data.monthlyMean[cell], 0.25);
        else
            EXPECT_TRUE(std::isnan(data.monthlyMean[cell])) << "a month without a drawn day is empty";
    }
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        const std::size_t i = std::size_t(month - 1);
        if (month == 1) {
            EXPECT_DOUBLE_EQ(data.reference[i], 50);
            EXPECT_DOUBLE_EQ(data.meanExposure[i], 30);
            EXPECT_NEAR(data.monthFraction[i], (0.4 + 0.8 + 0.7) / 3, 1e-12);
        } else if (month == 12) {
            EXPECT_DOUBLE_EQ(data.reference[i], 40);
            EXPECT_DOUBLE_EQ(data.meanExposure[i], 10);
            EXPECT_DOUBLE_EQ(data.monthFraction[i], 0.25);
        } else {
            EXPECT_TRUE(std::isnan(data.reference[i]));
            EXPECT_TRUE(std::isnan(data.meanExposure[i]));
            EXPECT_TRUE(std::isnan(data.monthFraction[i]));
        }
    }
    EXPECT_EQ(data.summary.monthsWithoutReference, std::vector<int>{3});
    EXPECT_NE(chart::summaryText(data.summary).find("Months without a reference: Mar"), std::string::npos);
    // Days of months whose tables hold no high day: their count in the panel, the doubt in a sentence.
    EXPECT_NE(chart::summaryText(data.summary).find("High days found for the reference (of 20):"),
              std::string::npos);
    const std::string grid = chart::highDaysGrid(data.summary);
    EXPECT_EQ(grid.substr(0, grid.find('\n', grid.find('\n') + 1)), "Jan Feb Mar Apr\n  0   0   0   0")
        << grid;
    // Every line of the grid the same width, so its counts stand under their months' names.
    std::size_t start = 0;
    for (std::size_t end = grid.find('\n'); start < grid.size(); end = grid.find('\n', start)) {
        if (end == std::string::npos) end = grid.size();
        EXPECT_EQ(end - start, 15u) << grid;
        start = end + 1;
    }
}

// The figure's doubt is the run's, for the reference the run used.
TEST(ChartData, DoubtFollowsTheReference) {
    RunResults run;
    run.months[1] = {30, 40, 8, 300, 270};
    EXPECT_EQ(chart::buildChartData(run).doubt,
              "Only 10 months of data: 90% of days reach their month's reference and read as clear. The "
              "clear-sky reference reads this file better.");
    run.days.restart({{}, conversion::solar::Site{-31.93, 15}}, true);
    EXPECT_EQ(
        chart::buildChartData(run).doubt,
        "90% of days reach their clear-sky exposure and read as clear. Check the station's latitude and "
        "height.");
}

TEST(ChartData, NoDaysGivesEmptySeries) {
    const chart::ChartData data = chart::buildChartData(RunResults{});
    EXPECT_TRUE(data.days.empty());
    EXPECT_TRUE(data.runningMean.empty());
    EXPECT_EQ(data.yearCount, 0);
    EXPECT_TRUE(data.monthlyMean.empty());
    EXPECT_EQ(chart::summaryText(data.summary).rfind("No data line\nDays: 0\n", 0), 0u);
    EXPECT_EQ(chart::figureDescription(data, "Broome Airport"),
              "Station Broome Airport. No data line, so nothing is drawn.");
}

// With the station's place the chart has the clear-sky exposure of every day of a common year, on the
// month axis where that day lies; without it, no curve.
TEST(ChartData, ClearSkyCurveWhereTheLatitudeIsKnown) {
    namespace solar = conversion::solar;
    RunResults run;
    run.months[1].reference = 40;
    testsupport::keepDays(run, {makeDay(1990, 1, 1, 20)});

    const chart::ChartData without = chart::buildChartData(run);
    EXPECT_FALSE(without.site.has_value());
    EXPECT_TRUE(without.clearSky.empty());

    const solar::Site perth{-31.93, 15.4};
    const chart::ChartData data = chart::buildChartData(run, perth);
    ASSERT_TRUE(data.site.has_value());
    EXPECT_EQ(data.site->latitude, perth.latitude);
    ASSERT_EQ(data.clearSky.size(), 365u);
    // Each day lies inside its month's span, after the day before.
    for (std::size_t i = 0; i < data.clearSky.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        if (i > 0) {
            EXPECT_GT(data.clearSky[i].month, data.clearSky[i - 1].month);
        }
        EXPECT_GT(data.clearSky[i].month, 0.5);
        EXPECT_LT(data.clearSky[i].month, 12.5);
    }
    struct Row {
        std::size_t index;
        int month, day;
        double position; // on the month axis
    };
    const Row rows[] = {
        {0, 1, 1, 0.5 + 0.5 / 31},     {58, 2, 28, 1.5 + 27.5 / 28},   {59, 3, 1, 2.5 + 0.5 / 31},
        {171, 6, 21, 5.5 + 20.5 / 30}, {364, 12, 31, 12.5 - 0.5 / 31},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.month) + "-" + std::to_string(row.day));
        EXPECT_NEAR(data.clearSky[row.index].month, row.position, 1e-12);
        const int j = *solar::dayOfYear(2001, row.month, row.day);
        EXPECT_EQ(j, int(row.index) + 1);
        EXPECT_DOUBLE_EQ(data.clearSky[row.index].value,
                         solar::clearSkyRadiation(
                             solar::extraterrestrialRadiation(solar::radiansFromDegrees(perth.latitude), j),
                             perth.elevation));
    }
    // Summer in the south: January's clear sky is over twice June's.
    EXPECT_GT(data.clearSky[0].value, 2 * data.clearSky[171].value);

    // FAO-56's Ex. 8 at sea level: Ra 32.2 MJ/m² on 3 September at 20°S, so Rso = 0.75 Ra.
    const chart::ChartData tropics = chart::buildChartData(run, solar::Site{-20, 0});
    ASSERT_EQ(tropics.clearSky.size(), 365u);
    EXPECT_NEAR(tropics.clearSky[245].value, 0.75 * 32.2, 0.75 * 0.05);
}

namespace {

// Consecutive days from 1 January 1800, each a fraction of its own (0.3 to 0.7, and one of 0.001): lows
// and highs that a careless sample would lose, and filled days among them.
RunResults longRecord(int days) {
    RunResults run;
    run.months.fill({.reference = 2500});
    std::vector<DayResult> record;
    record.reserve(std::size_t(days));
    int year = 1800, month = 1, dayOfMonth = 1;
    for (int i = 0; i < days; ++i) {
        const float exposure = i == days / 3 ? 2.5f : float(750 + (i * 7919LL) % 1000);
        record.push_back(
            makeDay(year, month, dayOfMonth, exposure, i % 50 == 0 ? DayKind::Filled : DayKind::Observed));
        if (++dayOfMonth > conversion::daysInMonth(year, month)) {
            dayOfMonth = 1;
            if (++month > 12) month = 1, ++year;
        }
    }
    testsupport::keepDays(run, record);
    return run;
}

// The mean of the drawn fractions of the 30 calendar days up to and including the day at index, in a
// record of consecutive days.
double naiveMean(const RunResults& run, std::size_t index) {
    const std::size_t from = index >= 29 ? index - 29 : 0;
    double sum = 0;
    for (std::size_t i = from; i <= index; ++i)
        sum += run.days[i].fraction;
    return sum / double(index - from + 1);
}

} // namespace

// A record longer than any station's is drawn from a sample that keeps the figure's memory small, shows the
// same extent and keeps the days no picture may lose.
TEST(ChartData, LongRecordIsDrawnFromASample) {
    const int total = int(chart::kMostDrawnDays) * 3;
    const RunResults run = longRecord(total);
    const chart::ChartData data = chart::buildChartData(run);

    EXPECT_EQ(data.drawableDays, total);
    ASSERT_TRUE(data.sampled());
    // At most every n-th day and one a cell, whatever the record's length.
    EXPECT_LT(data.days.size(), std::size_t(total));
    EXPECT_LE(data.days.size(), std::size_t(2 * chart::kSampleColumns * chart::kSampleLevels) +
                                    std::size_t(chart::kSampleStrideDays) + 2);
    EXPECT_GT(data.days.size(), std::size_t(chart::kSampleStrideDays));
    // The same period: the window keeps its range inside the first and the last day.
    EXPECT_EQ(data.days.front().time, timeOf(1800, 1, 1));
    const DayResult last = run.days.back();
    EXPECT_EQ(data.days.back().time, timeOf(last.year, last.month, last.day));
    // Real days, in date order, with their own values; the lone low day and filled days are among them.
    bool lowKept = false;
    std::size_t filled = 0;
    for (std::size_t i = 1; i < data.days.size(); ++i)
        ASSERT_LT(data.days[i - 1].time, data.days[i].time);
    for (const chart::ChartDay& day : data.days) {
        const std::size_t index = std::size_t(std::llround((day.time - timeOf(1800, 1, 1)) / kDay));
        ASSERT_LT(index, run.days.size());
        ASSERT_EQ(day.fraction, run.days[index].fraction);
        lowKept = lowKept || day.fraction == 0.001;
        filled += day.filled ? 1 : 0;
    }
    EXPECT_TRUE(lowKept) << "a lone day far below the others was left out";
    EXPECT_GT(filled, 0u);

    // The running mean: each point the mean of its own 30 days, the record's lowest and highest among them.
    ASSERT_FALSE(data.runningMean.empty());
    EXPECT_LE(data.runningMean.size(), std::size_t(4 * chart::kSampleColumns));
    double lowest = 1, highest = 0;
    for (std::size_t i = 0; i < run.days.size(); ++i) {
        lowest = std::min(lowest, naiveMean(run, i));
        highest = std::max(highest, naiveMean(run, i));
    }
    double sampledLowest = 1, sampledHighest = 0;
    for (const chart::TimePoint& point : data.runningMean) {
        const std::size_t index = std::size_t(std::llround((point.time - timeOf(1800, 1, 1)) / kDay));
        ASSERT_LT(index, run.days.size());
        ASSERT_NEAR(point.value, naiveMean(run, index), 1e-9);
        sampledLowest = std::min(sampledLowest, point.value);
        sampledHighest = std::max(sampledHighest, point.value);
    }
    EXPECT_NEAR(sampledLowest, lowest, 1e-9);
    EXPECT_NEAR(sampledHighest, highest, 1e-9);
    EXPECT_EQ(data.runningMean.back().time, data.days.back().time);
}

// A record that fits is drawn whole, day by day, however many years it spans.
TEST(ChartData, RecordThatFitsIsDrawnWhole) {
    const RunResults run = longRecord(int(chart::kMostDrawnDays));
    const chart::ChartData data = chart::buildChartData(run);
    EXPECT_FALSE(data.sampled());
    ASSERT_EQ(data.days.size(), chart::kMostDrawnDays);
    ASSERT_EQ(data.runningMean.size(), chart::kMostDrawnDays);
    for (std::size_t i : {std::size_t(0), std::size_t(29), std::size_t(30), chart::kMostDrawnDays - 1}) {
        EXPECT_EQ(data.runningMean[i].time, data.days[i].time);
        EXPECT_NEAR(data.runningMean[i].value, naiveMean(run, i), 1e-9);
    }
    EXPECT_EQ(data.yearsPerRow, 1);
    EXPECT_EQ(data.monthlyMean.size(), std::size_t(data.yearCount) * 12);
}

// Dates far apart give a heat map of a bounded number of rows, each over several years; the days still
// land in the row and month of their year.
TEST(ChartData, FarApartYearsShareHeatMapRows) {
    struct Row {
        int lastYear;
        int yearsPerRow;
    };
    const Row rows[] = {{1990 + 4095, 1}, {1990 + 4096, 2}, {2'000'000, 488}, {999'999'999, 244'141}};
    for (const Row& row : rows) {
        SCOPED_TRACE("last year " + std::to_string(row.lastYear));
        RunResults run;
        run.months[3].reference = 10;
        run.months[11].reference = 10;
        testsupport::keepDays(
            run, {makeDay(1990, 3, 1, 2), makeDay(1990, 3, 2, 4), makeDay(row.lastYear, 11, 30, 9)});
        const chart::ChartData data = chart::buildChartData(run);
        EXPECT_EQ(data.firstYear, 1990);
        EXPECT_EQ(data.yearCount, row.lastYear - 1990 + 1);
        EXPECT_EQ(data.yearsPerRow, row.yearsPerRow);
        const std::size_t rowCount = data.monthlyMean.size() / 12;
        EXPECT_LE(rowCount, std::size_t(chart::kMostHeatMapRows));
        EXPECT_GE(rowCount * std::size_t(row.yearsPerRow), std::size_t(data.yearCount));
        EXPECT_NEAR(data.monthlyMean[2], 0.3, 1e-12);
        const std::size_t lastRow = std::size_t((row.lastYear - 1990) / row.yearsPerRow);
        EXPECT_DOUBLE_EQ(data.monthlyMean[lastRow * 12 + 10], 0.9);
    }
}

// Suspect days are marked for the figure and counted in its summary panel where the latitude is known;
// without one the panel says they were not checked. Ra at 20 S on 3 September 2021: 32.194 MJ/m2.
TEST(ChartData, SuspectDaysMarkedWhereTheLatitudeIsKnown) {
    RunResults run;
    run.months[9].reference = 24;
    testsupport::keepDays(run, {makeDay(2021, 9, 3, 12), makeDay(2021, 9, 4, 40), makeDay(2021, 9, 5, 0.5f)});
    const chart::ChartData checked = chart::buildChartData(run, conversion::solar::Site{-20, 100});
    ASSERT_EQ(checked.days.size(), 3u);
    EXPECT_EQ(checked.days[0].suspicion, conversion::Suspicion::None);
    EXPECT_EQ(checked.days[1].suspicion, conversion::Suspicion::AboveExtraterrestrial);
    EXPECT_EQ(checked.days[2].suspicion, conversion::Suspicion::BelowLowestClearness);
    EXPECT_NE(chart::summaryText(checked.summary).find("\nSuspect days: 1 above Ra,\n  1 below 0.03 Ra\n"),
              std::string::npos);
    const chart::ChartData unchecked = chart::buildChartData(run);
    EXPECT_EQ(unchecked.days[1].suspicion, conversion::Suspicion::None);
    EXPECT_NE(chart::summaryText(unchecked.summary).find("\nSuspect days: not checked\n  (no latitude)\n"),
              std::string::npos);
}
