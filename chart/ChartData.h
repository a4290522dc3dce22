#pragma once

#include "conversion/RunResults.h"
#include "conversion/RunSummary.h"
#include "conversion/SolarRadiation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chart {

// One day that has a fraction worth drawing: observed or filled, with a calendar date.
struct ChartDay {
    double time = 0; // seconds since 1970-01-01 00:00 UTC, the unit of the figure's date axis
    int year = 0;
    int month = 0;
    int day = 0;
    double exposure = 0; // MJ/m², after filling
    double fraction = 0; // 0 to 1
    bool filled = false;
    bool capped = false;
    // Where the latitude is known: an exposure no sky gives (marked, never changed).
    conversion::Suspicion suspicion = conversion::Suspicion::None;
};

// A point of a curve over the calendar year on the month axis, where month m spans m - 0.5 to m + 0.5.
struct YearPoint {
    double month = 0;
    double value = 0;
};

// A point of a curve over the date axis.
struct TimePoint {
    double time = 0; // as ChartDay::time
    double value = 0;
};

// Above this many drawable days (some 270 years) the figure draws a sample of them, so that no file can make
// its memory run away; no station's record comes near it. The sample keeps every n-th day, some
// kSampleStrideDays in all, so that the clouds of points keep their density; and of each kind the first
// day in each cell of a grid finer than the figure's pixels (kSampleColumns equal spans of the period by
// kSampleLevels bands of the fraction), so that no lone day is lost; and every suspect day. Of the running
// mean it keeps each column's first, lowest, highest and last point, which draw the same line.
inline constexpr std::size_t kMostDrawnDays = 100'000;
inline constexpr std::int64_t kSampleStrideDays = 100'000;
inline constexpr int kSampleColumns = 2048;
inline constexpr int kSampleLevels = 128;
// Above this many years the heat map gives each row several years, for the same reason.
inline constexpr long long kMostHeatMapRows = 4096;

// The series the figure draws, taken from one run's results.
struct ChartData {
    // Observed and filled days with a calendar date, in date order (file order among equal dates). Gap days
    // that nothing filled and lines without a value have no fraction to show and are left out, as are dates
    // the calendar lacks (month 0, 31 June). Above kMostDrawnDays, a sample that keeps the first and the
    // last of them.
    std::vector<ChartDay> days;
    std::int64_t drawableDays = 0; // all of them, sampled or not
    bool sampled() const { return std::size_t(drawableDays) > days.size(); }
    // The mean fraction of each day's last 30 calendar days (the day included), at each of days in turn; in a
    // sample, the points that draw the same line.
    std::vector<TimePoint> runningMean;
    // The mean fraction of every month of each row of yearsPerRow years from firstYear on, index
    // row * 12 + month - 1 with row = (year - firstYear) / yearsPerRow; NaN where the month has no drawable
    // day. Empty when days is.
    int firstYear = 0;
    long long yearCount = 0;
    int yearsPerRow = 1;
    std::vector<double> monthlyMean;
    // The mean fraction of each calendar month (index 0 = January) over all its drawable days, all years
    // together; NaN for a month without one.
    std::array<double, 12> monthFraction{};
    // Per calendar month (index 0 = January): the run's reference (NaN when the month collected none) and
    // the mean exposure of its observed days (NaN when it has none), both in MJ/m².
    std::array<double, 12> reference{};
    std::array<double, 12> meanExposure{};
    // Where the station's place is known: that place, and the clear-sky exposure there (MJ/m²) on each day
    // of a common year, in day order. Empty otherwise.
    std::optional<conversion::solar::Site> site;
    std::vector<YearPoint> clearSky;
    // The run divided by the clear sky, not by the monthly references.
    bool clearSkyReference = false;
    conversion::RunSummary summary;
    // Why to doubt the fractions and what to do, one or two sentences; empty when nothing speaks against
    // them.
    std::string doubt;
};

inline constexpr int kRunningMeanDays = 30;

ChartData buildChartData(const conversion::RunResults& results,
                         const std::optional<conversion::solar::Site>& site = std::nullopt);

// Days since 1970-01-01 of a proleptic Gregorian date; false when the date does not exist.
bool daysSinceEpoch(int year, int month, int day, long long& days);

// The summary as a few lines for people, for the figure's text panel.
std::string summaryText(const conversion::RunSummary& summary);

// The high days each calendar month found for its reference, in columns under the months' names, four months
// a row, for a fixed-width font.
std::string highDaysGrid(const conversion::RunSummary& summary);

// What a sighted reader takes from the figure, in sentences, for a screen reader: the station (when
// named), the period and its days, the mean fraction of each month, and the warnings.
std::string figureDescription(const ChartData& data, const std::string& stationName = {});

} // namespace chart
