#pragma once

#include "conversion/RunResults.h"

#include <vector>

namespace testsupport {

// One day of a run's results, as tests write them by hand.
inline conversion::DayResult makeDay(int year, int month, int dayOfMonth, float exposure, double fraction,
                                     conversion::DayKind kind = conversion::DayKind::Observed,
                                     bool capped = false) {
    conversion::DayResult result;
    result.year = year;
    result.month = month;
    result.day = dayOfMonth;
    result.exposure = exposure;
    result.fraction = fraction;
    result.kind = kind;
    result.capped = capped;
    return result;
}

// One day by its exposure, whose fraction the list it goes into works out.
inline conversion::DayResult makeDay(int year, int month, int dayOfMonth, float exposure,
                                     conversion::DayKind kind = conversion::DayKind::Observed) {
    return makeDay(year, month, dayOfMonth, exposure, 0, kind);
}

// What a run's months divide by: their references as the results hold them.
inline conversion::FractionBasis basisOf(const conversion::RunResults& run) {
    conversion::FractionBasis basis;
    for (std::size_t month = 0; month < conversion::kMonthCount; ++month)
        basis.monthly[month] = run.months[month].reference;
    return basis;
}

// The days as a run keeps them: each one's fraction and cap worked out from the basis, whatever the day
// was given.
inline conversion::DayList keptDays(const conversion::FractionBasis& basis,
                                    const std::vector<conversion::DayResult>& days) {
    conversion::DayList list;
    list.restart(basis, true);
    list.reserve(days.size());
    for (conversion::DayResult day : days) {
        day.fraction = basis.fraction(day.exposure, day.year, day.month, day.day, day.capped);
        list.append(day);
    }
    return list;
}

// The same, by the months' references the results already hold.
inline void keepDays(conversion::RunResults& run, const std::vector<conversion::DayResult>& days) {
    run.days = keptDays(basisOf(run), days);
}

} // namespace testsupport
