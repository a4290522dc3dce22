#include "SolarRadiation.h"

#include "Calendar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace conversion::solar {
namespace {

constexpr double kSolarConstant = 0.0820; // Gsc, MJ m-2 min-1
constexpr double kYearDays = 365;
constexpr double kAngstromA = 0.25; // the recommended as and bs where no calibration exists
constexpr double kAngstromB = 0.50;

} // namespace

std::optional<int> dayOfYear(std::int32_t year, std::int32_t month, std::int32_t day) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (!isCalendarMonth(month)) return std::nullopt;
    const int leapDay = month > 2 && isLeapYear(year) ? 1 : 0;
    // Days far beyond a month only turn the sun round further; the formulas are periodic in the year.
    return kDaysBefore[month - 1] + leapDay + static_cast<int>(day % 366);
}

double radiansFromDegrees(double degrees) {
    return degrees * std::numbers::pi / 180;
}

double inverseRelativeDistance(int dayOfYear) {
    return 1 + 0.033 * std::cos(2 * std::numbers::pi / kYearDays * dayOfYear);
}

double declination(int dayOfYear) {
    return 0.409 * std::sin(2 * std::numbers::pi / kYearDays * dayOfYear - 1.39);
}

double sunsetHourAngle(double latitude, double declination) {
    return std::acos(std::clamp(-std::tan(latitude) * std::tan(declination), -1.0, 1.0));
}

double extraterrestrialRadiation(double latitude, int dayOfYear) {
    const double delta = declination(dayOfYear);
    const double omega = sunsetHourAngle(latitude, delta);
    return 24 * 60 / std::numbers::pi * kSolarConstant * inverseRelativeDistance(dayOfYear) *
           (omega * std::sin(latitude) * std::sin(delta) +
            std::cos(latitude) * std::cos(delta) * std::sin(omega));
}

bool sunRisesEveryDay(double latitude) {
    const double radians = radiansFromDegrees(latitude);
    for (int day = 1; day <= 366; ++day)
        if (!(sunsetHourAngle(radians, declination(day)) > 0)) return false;
    return true;
}

double daylightHours(double sunsetHourAngle) {
    return 24 / std::numbers::pi * sunsetHourAngle;
}

double clearSkyRadiation(double extraterrestrial, double elevation) {
    return (0.75 + 2e-5 * elevation) * extraterrestrial;
}

double sunshineHours(double exposure, double extraterrestrial, double daylightHours) {
    const double hours = daylightHours * (exposure / extraterrestrial - kAngstromA) / kAngstromB;
    return std::isnan(hours) ? hours : std::clamp(hours, 0.0, daylightHours);
}

double cloudOktas(double exposure, double clearSky) {
    const double shortfall = std::max(0.0, 1 - exposure / clearSky);
    const double oktas = 8 * std::pow(shortfall / 0.75, 1 / 3.4);
    return std::isnan(oktas) ? oktas : std::min(oktas, 8.0);
}

double clearSkyExposure(const Site& site, std::int32_t year, std::int32_t month, std::int32_t day) {
    const std::optional<int> j = dayOfYear(year, month, day);
    if (!j) return 0;
    return clearSkyRadiation(extraterrestrialRadiation(radiansFromDegrees(site.latitude), *j),
                             site.elevation);
}

} // namespace conversion::solar
