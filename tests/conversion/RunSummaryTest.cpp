#include "conversion/RunSummary.h"
#include "Days.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using conversion::DayKind;
using conversion::DayResult;
using conversion::RunResults;

namespace {

DayResult day(int year, int month, int dayOfMonth, DayKind kind = DayKind::Observed, bool capped = false) {
    const float exposure = kind == DayKind::NoValue ? -9999.0f : kind == DayKind::Unfilled ? 9999.0f : 20.0f;
    return testsupport::makeDay(year, month, dayOfMonth, exposure, capped ? 1.0 : 0.5, kind, capped);
}

RunResults results(std::vector<DayResult> days, std::vector<int> monthsWithReference) {
    RunResults run;
    for (const DayResult& day : days)
        run.days.push_back(day);
    for (const int month : monthsWithReference)
        run.months[std::size_t(month)] = {30.0f, 25, 20, 0, 0};
    return run;
}

} // namespace

TEST(RunSummary, CountsAndFormatsOneLine) {
    struct Row {
        const char* name;
        RunResults run;
        std::string input;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"every kind of day once, and a capped one",
         results({day(1990, 1, 1), day(1990, 1, 2, DayKind::Filled), day(1990, 1, 3, DayKind::NoValue),
                  day(1990, 2, 1, DayKind::Unfilled), day(1990, 2, 2, DayKind::Observed, true)},
                 {1, 2}),
         "in.csv",
         "first=1990-01-01 last=1990-02-02 days=5 observed=2 filled=1 unfilled=1 novalue=1 capped=1 "
         "months_without_reference=none slots_offered=25,25,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=20,20,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=20.0 "
         "input=in.csv"},
        // Months the file never reaches (March to December here) are not reported.
        {"months in the file without a reference",
         results({day(2001, 7, 1, DayKind::Unfilled), day(2001, 2, 1), day(2001, 12, 31, DayKind::NoValue)},
                 {}),
         "",
         "first=2001-07-01 last=2001-12-31 days=3 observed=1 filled=0 unfilled=1 novalue=1 capped=0 "
         "months_without_reference=2,7,12 slots_offered=0,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=2,7,12 capped_percent=0.0"},
        // The order is the file's, even when it runs backwards; month 0 is no calendar month.
        {"dates in file order, month 0", results({day(2020, 5, 9), day(1999, 0, 3)}, {5}), "",
         "first=2020-05-09 last=1999-00-03 days=2 observed=2 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=0,0,0,0,25,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,20,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0"},
        {"no data line", results({}, {}), "x",
         "first=none last=none days=0 observed=0 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=0,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 input=x"},
        // Spaces stay (input runs to the end of the line); a line break would split the line.
        {"input with a space and a line break", results({day(1990, 1, 1)}, {1}), "/data/my station\n.csv",
         "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=25,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=20,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 "
         "input=/data/my station?.csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(row.run), row.input), row.expected);
    }
}

TEST(RunSummary, StationDetailsComeBeforeTheInput) {
    conversion::StationDetails station;
    station.name = "PERTH AIRPORT";
    station.number = "009021";
    station.longitude = "115.98";
    // The missing latitude is left out rather than written empty; the name's blank would split its value.
    EXPECT_EQ(
        conversion::formatSummaryLine(conversion::summarize(results({day(1990, 1, 1)}, {1})), "in.zip",
                                      station),
        "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 capped=0 "
        "months_without_reference=none station_number=009021 longitude=115.98 "
        "station_name=PERTH_AIRPORT slots_offered=25,0,0,0,0,0,0,0,0,0,0,0 "
        "slots_filled=20,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 input=in.zip");
}

// Warnings read only the months, so they hold when the days were not kept.
TEST(RunSummary, DoubtsAboutShortRecordsAndManyCappedDays) {
    struct Row {
        const char* name;
        std::array<conversion::MonthResult, 13> months;
        bool monthlyReference;
        std::vector<std::string> doubts;
    };
    auto full = [](std::int64_t days, std::int64_t capped) {
        return conversion::MonthResult{30, 40, 20, days, capped};
    };
    const std::string slots = "months with empty reference slots (slots filled/values offered): ";
    const std::string slotsEnd =
        "; an empty slot counts as 0, so those days read clearer than they were (a longer record fills them)";
    const Row rows[] = {
        {"full tables, 10% capped is still fine", {{{}, full(50, 5), full(50, 5)}}, true, {}},
        {"just above 10% capped",
         {{{}, full(50, 5), full(50, 6)}},
         true,
         {"11.0% of days are above their reference and capped at 1 (more than 10%): the references are too "
          "low "
          "for this record"}},
        {"empty slots in months with days",
         {{{0, 0, 0, 3, 0}, {10, 12, 7, 30, 0}, full(30, 0), {0, 0, 0, 0, 0}, {5, 3, 3, 30, 0}}},
         true,
         {slots + "1 (7/12), 4 (3/3)" + slotsEnd}},
        {"a clear-sky reference has no slots to doubt", {{{}, {10, 12, 7, 30, 0}}}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunResults run;
        run.months = row.months;
        EXPECT_EQ(conversion::doubtsAbout(run, row.monthlyReference), row.doubts);
    }
}
