#include "conversion/RunSummary.h"
#include "Days.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using conversion::DayKind;
using conversion::DayResult;
using conversion::RunResults;

namespace {

// A day of 0.5, or capped, by a reference of 40.
DayResult day(int year, int month, int dayOfMonth, DayKind kind = DayKind::Observed, bool capped = false) {
    // A day without an exposure has no fraction either, as a run gives it.
    if (kind == DayKind::NoValue || kind == DayKind::Unfilled)
        return testsupport::makeDay(year, month, dayOfMonth, NAN, kind);
    return testsupport::makeDay(year, month, dayOfMonth, capped ? 50.0f : 20.0f, kind);
}

// The days' fractions come from a reference of 40 in every month, whichever months the results say have one.
RunResults results(std::vector<DayResult> days, std::vector<int> monthsWithReference) {
    RunResults run;
    conversion::FractionBasis basis;
    basis.monthly.fill(40);
    run.days = testsupport::keptDays(basis, days);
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
         "mean_fraction=0.750 reference=monthly "
         "suspect_above_ra=unchecked suspect_below_kt=unchecked "
         "input=in.csv"},
        // Months the file never reaches (March to December here) are not reported.
        {"months in the file without a reference",
         results({day(2001, 7, 1, DayKind::Unfilled), day(2001, 2, 1), day(2001, 12, 31, DayKind::NoValue)},
                 {}),
         "",
         "first=2001-07-01 last=2001-12-31 days=3 observed=1 filled=0 unfilled=1 novalue=1 capped=0 "
         "months_without_reference=2,7,12 slots_offered=0,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=2,7,12 capped_percent=0.0 "
         "mean_fraction=0.500 reference=monthly "
         "suspect_above_ra=unchecked suspect_below_kt=unchecked"},
        // The order is the file's, even when it runs backwards; month 0 is no calendar month.
        {"dates in file order, month 0", results({day(2020, 5, 9), day(1999, 0, 3)}, {5}), "",
         "first=2020-05-09 last=1999-00-03 days=2 observed=2 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=0,0,0,0,25,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,20,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 "
         "mean_fraction=0.500 reference=monthly "
         "suspect_above_ra=unchecked suspect_below_kt=unchecked"},
        {"no data line", results({}, {}), "x",
         "first=none last=none days=0 observed=0 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=0,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=0,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 "
         "mean_fraction=none reference=monthly "
         "suspect_above_ra=unchecked suspect_below_kt=unchecked input=x"},
        // Spaces stay (input runs to the end of the line); a line break would split the line.
        {"input with a space and a line break", results({day(1990, 1, 1)}, {1}), "/data/my station\n.csv",
         "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 capped=0 "
         "months_without_reference=none slots_offered=25,0,0,0,0,0,0,0,0,0,0,0 "
         "slots_filled=20,0,0,0,0,0,0,0,0,0,0,0 months_with_empty_slots=none capped_percent=0.0 "
         "mean_fraction=0.500 reference=monthly "
         "suspect_above_ra=unchecked suspect_below_kt=unchecked "
         "input=/data/my station?.csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(row.run), row.input), row.expected);
    }
}

TEST(RunSummary, TheStationAndThePlaceComeBeforeWhatTheFractionsRestOn) {
    conversion::StationDetails station;
    station.name = "PERTH AIRPORT";
    station.number = "9021";
    station.longitude = "115.98";
    const std::string start =
        "first=1990-01-01 last=1990-01-01 days=1 observed=1 filled=0 unfilled=0 novalue=0 "
        "capped=0 months_without_reference=none";
    const std::string rest = " slots_offered=25,0,0,0,0,0,0,0,0,0,0,0 slots_filled=20,0,0,0,0,0,0,0,0,0,0,0 "
                             "months_with_empty_slots=none capped_percent=0.0 mean_fraction=0.500 "
                             "reference=monthly suspect_above_ra=unchecked suspect_below_kt=unchecked";
    struct Row {
        const char* name;
        conversion::SummarySource source;
        std::string keys; // between the counts and the slots
        std::string end;  // after the suspect days
    };
    const Row rows[] = {
        // The missing latitude is left out rather than written empty; the name's blank would split its value.
        {"the note without a latitude",
         {station, "009021", std::nullopt, {}, ""},
         " station_number=009021 longitude=115.98 station_name=PERTH_AIRPORT",
         " input=in.zip"},
        {"the note's place",
         {station,
          "009021",
          conversion::solar::Site{-31.9275, 20},
          {conversion::PlaceSource::Note, conversion::PlaceSource::Note},
          "1.2.3"},
         " station_number=009021 latitude=-31.9275 latitude_source=note longitude=115.98 elevation=20 "
         "elevation_source=note station_name=PERTH_AIRPORT oktas_method=fitted",
         " version=1.2.3 input=in.zip"},
        {"a latitude typed, no height anywhere",
         {{},
          "",
          conversion::solar::Site{-31.93, 0},
          {conversion::PlaceSource::Option, conversion::PlaceSource::None},
          "1.2.3"},
         " latitude=-31.93 latitude_source=option elevation=0 elevation_source=none oktas_method=fitted",
         " version=1.2.3 input=in.zip"},
        // North of where the oktas were fitted, the published form is said to apply.
        {"the table's place in the tropics",
         {{},
          "014015",
          conversion::solar::Site{-12.42, 30},
          {conversion::PlaceSource::Table, conversion::PlaceSource::Table},
          ""},
         " station_number=014015 latitude=-12.42 latitude_source=table elevation=30 elevation_source=table "
         "oktas_method=published",
         " input=in.zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(results({day(1990, 1, 1)}, {1})),
                                                "in.zip", row.source),
                  start + row.keys + rest + row.end);
    }
}

// The doubt reads only the months, so it holds when the days were not kept: one sentence for each kind,
// a short record first, then months short of high days, then too many capped days.
TEST(RunSummary, DoubtIsOneSentenceForEachKind) {
    struct Row {
        const char* name;
        std::array<conversion::MonthResult, 13> months;
        bool monthlyReference;
        std::string doubt;
    };
    auto full = [](std::int64_t days, std::int64_t capped) {
        return conversion::MonthResult{30, 40, 20, days, capped};
    };
    auto slots = [](std::int32_t filled, std::int64_t days, std::int64_t capped) {
        return conversion::MonthResult{30, 40, filled, days, capped};
    };
    const std::string useClearSky = " The clear-sky reference reads this file better.";
    const Row rows[] = {
        {"a long record, 10% capped, is still fine", {{{}, full(2000, 200), full(2000, 200)}}, true, {}},
        {"a long record just above 10% capped",
         {{{}, full(2000, 200), full(2000, 240)}},
         true,
         "11% of days reach their month's reference and read as clear: the references are too low for this "
         "record." +
             useClearSky},
        {"a long record with months short of high days (month 0 and a month without days are not counted)",
         {{{0, 0, 0, 3, 0}, slots(19, 2000, 0), full(2000, 0), {}, slots(3, 30, 0)}},
         true,
         "High days found for the reference: 19 of 20 in Jan, 3 of 20 in Apr; those months read clearer "
         "than they were." +
             useClearSky},
        {"one year, mostly capped",
         {{{}, slots(8, 200, 170), slots(9, 165, 151)}},
         true,
         "Only 1 year of data: 88% of days reach their month's reference and read as clear." + useClearSky},
        {"two months with full tables but many capped",
         {{{}, full(31, 10), full(28, 10)}},
         true,
         "Only 2 months of data: 34% of days reach their month's reference and read as clear." + useClearSky},
        {"ten days",
         {{{}, slots(9, 10, 0)}},
         true,
         "Only 10 days of data: 0% of days reach their month's reference and read as clear." + useClearSky},
        {"a short record with full tables and few capped days", {{{}, full(400, 10)}}, true, {}},
        {"a clear-sky reference has no slots to doubt", {{{}, slots(7, 30, 0)}}, false, {}},
        {"a clear-sky reference with many capped days",
         {{{}, full(100, 20)}},
         false,
         "20% of days reach their clear-sky exposure and read as clear. Check the station's latitude and "
         "height."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunResults run;
        run.months = row.months;
        EXPECT_EQ(conversion::doubtAbout(run, row.monthlyReference), row.doubt);
    }
}

// A day above its Ra is impossible; one below 0.03 of it is rejected by published quality control. Only
// measured days are judged: as the days go by, or from the days kept; without either (or a latitude)
// nothing is counted.
TEST(RunSummary, SuspectDaysAreCountedWhereTheLatitudeIsKnown) {
    using conversion::Suspicion;
    const conversion::solar::Site site{-20, 100}; // Ra on 3 September 2021: 32.194 MJ/m2
    struct Row {
        DayResult day;
        Suspicion suspicion;
        const char* why;
    };
    const auto at = [](float exposure, DayKind kind = DayKind::Observed, int month = 9) {
        return testsupport::makeDay(2021, month, 3, exposure, 0.5, kind);
    };
    const Row rows[] = {
        {at(12), Suspicion::None, "an ordinary day"},
        {at(32.1f), Suspicion::None, "just below Ra"},
        {at(32.3f), Suspicion::AboveExtraterrestrial, "just above Ra"},
        {at(0.95f), Suspicion::BelowLowestClearness, "a clearness index of 0.0295"},
        {at(0.975f), Suspicion::None, "a clearness index of 0.0303"},
        {at(0.1f, DayKind::Filled), Suspicion::None, "a filled day holds a mean, not a measurement"},
        {at(0.1f, DayKind::Observed, 0), Suspicion::None, "month 0 has no day of the year"},
    };
    RunResults run;
    RunResults judged;
    judged.days.restart({}, false, site);
    std::vector<DayResult> days;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(conversion::suspicionOf(row.day, site), row.suspicion);
        days.push_back(row.day);
        judged.days.append(row.day);
    }
    run.days = testsupport::keptDays({}, days);
    // Near the pole in June the sun never rises: a day of 0 is no suspect.
    EXPECT_EQ(conversion::suspicionOf(testsupport::makeDay(2021, 6, 21, 0, 0), {-80, 0}), Suspicion::None);

    const conversion::RunSummary summary = conversion::summarize(run, site);
    ASSERT_TRUE(summary.suspects.has_value());
    EXPECT_EQ(summary.suspects->aboveExtraterrestrial, 1);
    EXPECT_EQ(summary.suspects->belowLowestClearness, 1);
    EXPECT_NE(
        conversion::formatSummaryLine(summary, "x").find(" suspect_above_ra=1 suspect_below_kt=1 input=x"),
        std::string::npos);
    EXPECT_FALSE(conversion::summarize(run).suspects.has_value());
    run.days.releaseDays();
    EXPECT_FALSE(conversion::summarize(run, site).suspects.has_value()) << "the days were let go";

    EXPECT_TRUE(judged.days.empty());
    const conversion::RunSummary counted = conversion::summarize(judged, site);
    ASSERT_TRUE(counted.suspects.has_value());
    EXPECT_EQ(counted.suspects->aboveExtraterrestrial, 1);
    EXPECT_EQ(counted.suspects->belowLowestClearness, 1);
    EXPECT_FALSE(conversion::summarize(judged, conversion::solar::Site{-30, 100}).suspects.has_value())
        << "judged at another latitude";
    EXPECT_FALSE(conversion::summarize(judged).suspects.has_value());
    judged.days.clear();
    EXPECT_EQ(conversion::summarize(judged, site).suspects->aboveExtraterrestrial, 0) << "counted again";
}
