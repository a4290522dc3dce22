#pragma once

#include "conversion/DayResult.h"
#include "conversion/SolarRadiation.h"

#include <cstdint>

namespace conversion {

// A day whose exposure no sky gives, marked and never changed. The lower limit is the quality-control
// range check of Geiger, Diabaté, Ménard and Wald, "A web service for controlling the quality of
// measurements of global solar irradiation", Solar Energy 73 (2002) 475-480: a day's global irradiation
// below 0.03 of the extraterrestrial is rejected; above the extraterrestrial it is impossible.
enum class Suspicion : std::uint8_t {
    None,
    AboveExtraterrestrial, // more than the day's Ra
    BelowLowestClearness,  // a clearness index (exposure over Ra) below kLowestClearnessIndex
};
inline constexpr double kLowestClearnessIndex = 0.03;

// Only observed days are judged: a filled day holds a month's mean, not a measurement.
Suspicion suspicionOf(const DayResult& day, const solar::Site& site);

// Adds the day to the counts when it is a suspect at the site.
void countSuspect(SuspectCounts& counts, const DayResult& day, const solar::Site& site);

// A suspicion in words, as the chart shows it ("above Ra"); empty for none. The details table writes its
// own short codes.
const char* suspicionText(Suspicion suspicion);

} // namespace conversion
