#pragma once

#include <cstdint>
#include <optional>

// The sun's share of a day's exposure, after Allen, Pereira, Raes and Smith, "Crop evapotranspiration:
// guidelines for computing crop water requirements", FAO Irrigation and Drainage Paper 56, Rome 1998,
// chapter 3. Radiation is in MJ m-2 day-1, angles in radians, hours in hours. Pure arithmetic: no state.
namespace conversion::solar {

// The day of the year, 1 for 1 January, counting 29 February in leap years of the Gregorian calendar.
// A day beyond its month's end runs on into the next month (day 0 of January is 0); a month outside 1 to
// 12 has no day of the year.
std::optional<int> dayOfYear(std::int32_t year, std::int32_t month, std::int32_t day);

double radiansFromDegrees(double degrees);

// Inverse relative distance Earth-Sun, dr (eq. 23).
double inverseRelativeDistance(int dayOfYear);
// Solar declination, delta (eq. 24).
double declination(int dayOfYear);
// Sunset hour angle, omega_s (eq. 25). Inside the polar circles the sun may not set or rise: the angle is
// then pi or 0.
double sunsetHourAngle(double latitude, double declination);
// Extraterrestrial radiation, Ra (eq. 21), for a latitude in radians (south negative).
double extraterrestrialRadiation(double latitude, int dayOfYear);
// Daylight hours, N (eq. 34).
double daylightHours(double sunsetHourAngle);
// Clear-sky radiation, Rso = (0.75 + 2e-5 z) Ra (eq. 37), z the station's height in metres.
double clearSkyRadiation(double extraterrestrial, double elevation);
// Sunshine hours n from the Angstrom-Prescott formula Rs = (0.25 + 0.50 n/N) Ra (eq. 35) solved for n,
// kept within 0..N.
double sunshineHours(double exposure, double extraterrestrial, double daylightHours);
// Cloud cover in oktas (0 clear, 8 overcast) from Kasten and Czeplak's Rs/Rso = 1 - 0.75 (C/8)^3.4
// solved for C, kept within 0..8.
double cloudOktas(double exposure, double clearSky);

// A station's place, as far as the sun is concerned.
struct Site {
    double latitude = 0;  // degrees, south negative
    double elevation = 0; // metres above mean sea level
};

// True when the sun rises on every day of the year at the latitude (in degrees): beyond the polar circles a
// day of polar night has no extraterrestrial radiation, so no clear-sky exposure to divide by.
bool sunRisesEveryDay(double latitude);

// The day's clear-sky exposure at a site; 0 for a month outside 1 to 12 (no day of the year).
double clearSkyExposure(const Site& site, std::int32_t year, std::int32_t month, std::int32_t day);

} // namespace conversion::solar
