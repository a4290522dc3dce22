#include "DayDetails.h"

#include "DaySky.h"
#include "RunSummary.h"
#include "TableCells.h"

namespace conversion {
namespace {

const char* kindName(DayKind kind) {
    switch (kind) {
    case DayKind::Observed:
        return "observed";
    case DayKind::Filled:
        return "filled";
    case DayKind::Unfilled:
        return "unfilled";
    case DayKind::NoValue:
        return "no_value";
    }
    return "";
}

// Whether a measured day's exposure is one no sky gives; nothing where it could not be judged.
const char* suspectCell(const DayResult& day, const std::optional<solar::Site>& site) {
    if (day.kind != DayKind::Observed || !site) return "";
    switch (suspicionOf(day, *site)) {
    case Suspicion::None:
        return "no";
    case Suspicion::AboveExtraterrestrial:
        return "above_ra";
    case Suspicion::BelowLowestClearness:
        return "below_kt";
    }
    return "";
}

// The date, the station, the reference, the exposure, the day's kind, its cap, what it was divided by and
// the fraction. A day without an exposure has no number to give: its cells stay empty.
void appendDayColumns(std::string& row, const DayResult& day, const RunResults& results,
                      const TableSource& source) {
    appendDate(row, day.year, day.month, day.day);
    appendTextCell(row, source.station);
    const FractionBasis& basis = results.days.basis();
    appendTextCell(row, referenceName(basis));
    const bool known = hasExposure(day.kind);
    appendNumberCell(row, known ? std::optional<double>(day.exposure) : std::nullopt);
    appendTextCell(row, kindName(day.kind));
    if (known)
        appendIntegerCell(row, day.capped ? 1 : 0);
    else
        row += ',';
    appendNumberCell(row, basis.referenceFor(day.year, day.month, day.day));
    appendNumberCell(row, known ? std::optional<double>(day.fraction) : std::nullopt);
}

// Where the latitude is known: the day's sun, and what a measured exposure says of its sky.
void appendSunColumns(std::string& row, const DayResult& day, const std::optional<solar::Site>& site) {
    const std::optional<DaySky> sky = site ? daySkyOf(day, *site) : std::nullopt;
    if (!sky) {
        row += ",,,,,,,";
        return;
    }
    appendNumberCell(row, sky->extraterrestrial);
    appendNumberCell(row, sky->clearSky);
    appendNumberCell(row, sky->clearness);
    appendNumberCell(row, sky->dayLength);
    appendNumberCell(row, sky->sunshine);
    appendNumberCell(row, sky->oktas);
    appendNumberCell(row, sky->oktas ? std::optional<double>(cloudFractionOf(*sky->oktas)) : std::nullopt);
}

} // namespace

void appendDayDetails(const RunResults& results, const TableSource& source, const RowSink& sink) {
    std::string text;
    for (const DayResult& day : results.days) {
        appendDayColumns(text, day, results, source);
        appendSunColumns(text, day, source.site);
        appendTextCell(text, suspectCell(day, source.site));
        text += "\r\n";
        sink.take(text);
    }
    sink.flush(text);
}

} // namespace conversion
