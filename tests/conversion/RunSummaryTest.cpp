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
    run.days = std::move(days);
    for (const int month : monthsWithReference)
        run.months[std::size_t(month)].reference = 30.0f;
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
         "months_without_reference=none input=in.csv"},
        // Months the file never reaches (March to December here) are not reported.
        {"months in the file without a reference",
         results({day(2001, 7, 1, DayKind::Unfilled), day(2001, 2, 1), day(2001, 12, 31, DayKind::NoValue)},
                 {}),
         "",
         "first=2001-07-01 last=2001-12-31 days=3 observed=1 filled=0 unfilled=1 novalue=1 capped=0 "
         "months_without_reference=2,7,12"},
        // The order is the file's, even when it runs backwards; month 0 is no calendar month.
        {"dates in file order, month 0", results({day(2020, 5, 9), day(1999, 0, 3)}, {5}), "",
         "first=2020-05-09 last=1999-00-03 days=2 observed=2 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none"},
        {"no data line", results({}, {}), "x",
         "first=none last=none days=0 observed=0 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none input=x"},
        // Spaces stay (input runs to the end of the line); a line break would split the line.
        {"input with a space and a line break", results({day(1990, 1, 1)}, {1}), "/data/my station\n.csv",
         "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none input=/data/my station?.csv"},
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
    EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(results({day(1990, 1, 1)}, {1})), "in.zip",
                                            station),
              "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 capped=0 "
              "months_without_reference=none station_number=009021 longitude=115.98 "
              "station_name=PERTH_AIRPORT input=in.zip");
}
