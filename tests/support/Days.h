#pragma once

#include "conversion/RunResults.h"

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

} // namespace testsupport
