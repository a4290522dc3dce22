#include "conversion/ImplausibleDays.h"

#include "conversion/Calendar.h"

namespace conversion {

Suspicion suspicionOf(const DayResult& day, const solar::Site& site) {
    if (day.kind != DayKind::Observed || !isCalendarMonth(day.month)) return Suspicion::None;
    const double ra = solar::extraterrestrialRadiation(solar::radiansFromDegrees(site.latitude),
                                                       *solar::dayOfYear(day.year, day.month, day.day));
    if (day.exposure > ra) return Suspicion::AboveExtraterrestrial;
    if (day.exposure < kLowestClearnessIndex * ra) return Suspicion::BelowLowestClearness;
    return Suspicion::None;
}

void countSuspect(SuspectCounts& counts, const DayResult& day, const solar::Site& site) {
    const Suspicion suspicion = suspicionOf(day, site);
    counts.aboveExtraterrestrial += suspicion == Suspicion::AboveExtraterrestrial ? 1 : 0;
    counts.belowLowestClearness += suspicion == Suspicion::BelowLowestClearness ? 1 : 0;
}

const char* suspicionText(Suspicion suspicion) {
    switch (suspicion) {
    case Suspicion::None:
        return "";
    case Suspicion::AboveExtraterrestrial:
        return "above Ra";
    case Suspicion::BelowLowestClearness:
        return "below 0.03 Ra";
    }
    return "";
}

} // namespace conversion
