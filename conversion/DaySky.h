#pragma once

#include "RunResults.h"
#include "SolarRadiation.h"

#include <optional>

namespace conversion {

// A day's sun at a site (FAO-56, see SolarRadiation.h), and what its exposure says about its sky.
struct DaySky {
    double extraterrestrial = 0; // Ra, MJ/m2
    double clearSky = 0;         // Rso, MJ/m2
    double dayLength = 0;        // N, hours
    // Only for a measured day under a sun that rises: a filled day's exposure is a month's mean, not a
    // sky, and a day of polar night has no sun to measure it against.
    std::optional<double> clearness; // exposure over Ra
    std::optional<double> sunshine;  // n, hours
    std::optional<double> oktas;     // 0 clear, 8 overcast
};

// Nothing for a day outside the calendar's months, which has no day of the year.
std::optional<DaySky> daySkyOf(const DayResult& day, const solar::Site& site);

// Cloud cover as a share, 0 clear and 1 overcast, as models such as longwave formulas take it.
constexpr double cloudFractionOf(double oktas) {
    return oktas / 8;
}

} // namespace conversion
