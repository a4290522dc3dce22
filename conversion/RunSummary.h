#pragma once

#include "conversion/ImplausibleDays.h"
#include "conversion/RunResults.h"
#include "conversion/StationDetails.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace conversion {

// A date as the file gave it; not checked against the calendar (month 0 and day 31 of June pass through).
struct SummaryDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
};

// A date as the summaries write it, YEAR-MM-DD.
std::string dateText(const SummaryDate& date);

// What a run amounts to, counted from its results.
struct RunSummary {
    SummaryDate first; // the first data line's date, in file order
    SummaryDate last;  // the last data line's date, in file order
    std::int64_t days = 0;
    std::int64_t observed = 0; // lines with a value below 9000
    std::int64_t filled = 0;   // gap days that received a month's mean
    std::int64_t unfilled = 0; // gap days that nothing could fill, without an exposure
    std::int64_t noValue = 0;  // lines without a usable value, without an exposure
    std::int64_t capped = 0;   // days whose ratio was above 1 and became 1
    // Calendar months 1 to 12 that occur in the file but collected no reference, ascending. Months the file
    // never reaches are not listed: they have no day whose fraction could be wrong.
    std::vector<int> monthsWithoutReference;
    // Per calendar month 1 to 12 (index 0 is January): the values offered to its slot table and the slots
    // that hold one. A month with an empty slot has a reference that is too low.
    std::array<std::int64_t, 12> offered{};
    std::array<std::int32_t, 12> filledSlots{};
    // Calendar months that occur in the file and have an empty slot, ascending.
    std::vector<int> monthsWithEmptySlots;
    // Counted where the latitude is known, as the run went or from the days kept; nothing means not checked.
    std::optional<SuspectCounts> suspects;
    // Over the measured days with a fraction; nothing without one.
    std::optional<double> meanFraction;
    const char* reference = "monthly"; // as referenceName gives it
};

// What a summary says of where its numbers came from, beside the counts.
struct SummarySource {
    StationDetails station;    // the note's: the name and the longitude
    std::string stationNumber; // as the Bureau writes it (072150)
    std::optional<solar::Site> site;
    PlaceSources placeSources;
    std::string version; // of the program; left out when empty
};

// Above this share of capped days, the references are too low for the fractions to mean much.
inline constexpr double kDoubtfulCappedShare = 0.10;
// A record shorter than this, in days (four years), is too short for the monthly references: a station's
// first three years leave most months short of high days and cap some 70% of the days.
inline constexpr std::int64_t kShortRecordDays = 1461;

// Why the fractions of a run should be doubted and what to do, in one or two short sentences for people,
// without a line end; empty when nothing speaks against them. Reads only the months, so the days need not be
// kept. A short record, months short of high days and too many capped days each have a sentence of their
// own; the first that applies is given.
std::string doubtAbout(const RunResults& results, bool monthlyReference = true);

// With a site, the suspect days are counted too: the run's count when it judged its days at that site,
// else the kept days' (none when the days were not kept).
RunSummary summarize(const RunResults& results, const std::optional<solar::Site>& site = std::nullopt);

// The summary as one line for scripts, without a line end: space-separated key=value pairs in this order
//
//   first=1990-01-01 last=2025-12-31 days=13149 observed=12800 filled=340 unfilled=0 novalue=9 capped=2
//   months_without_reference=none input=/data/station 1.csv
//
// Dates are YEAR-MM-DD as the file gave them (so 1990-00-05 for a month 0); with no data line at all both
// read "none". months_without_reference is a comma-separated list of month numbers, or "none". No value
// contains a space except that of input, which comes last and runs to the end of the line; a line break in
// it is written as "?" so the summary stays one line. Without an input name the input key is left out.
// Then the station: station_number as the Bureau writes it, and with a site its latitude and elevation
// and where each came from, the longitude and station_name, each only when known; blanks in them are
// written as "_" so that no value but input holds one:
//
//   station_number=072150 latitude=-35.16 latitude_source=note longitude=147.46 elevation=212
//   elevation_source=note station_name=WAGGA_WAGGA_AMO
//
// Then what the fractions rest on, twelve counts each, January first, and months_with_empty_slots a list
// like months_without_reference, the mean fraction of the measured days ("none" without one) and the
// reference:
//
//   slots_offered=310,290,...,300 slots_filled=20,20,...,20 months_with_empty_slots=none capped_percent=2.3
//   mean_fraction=0.712 reference=monthly
//
// Then the suspect days, or "unchecked" for both without a latitude, and the program's version if given:
//
//   suspect_above_ra=0 suspect_below_kt=2 version=1.0.0
std::string formatSummaryLine(const RunSummary& summary, const std::string& input = {},
                              const SummarySource& source = {});

} // namespace conversion
