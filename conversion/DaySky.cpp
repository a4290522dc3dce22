#include "DaySky.h"

#include "CloudOktas.h"

namespace conversion {

std::optional<DaySky> daySkyOf(const DayResult& day, const solar::Site& site) {
    if (!isCalendarMonth(day.month)) return std::nullopt;
    const int j = *solar::dayOfYear(day.year, day.month, day.day);
    const double latitude = solar::radiansFromDegrees(site.latitude);
    DaySky sky;
    sky.extraterrestrial = solar::extraterrestrialRadiation(latitude, j);
    sky.dayLength = solar::daylightHours(solar::sunsetHourAngle(latitude, solar::declination(j)));
    sky.clearSky = solar::clearSkyExposure(site, day.year, day.month, day.day);
    if (day.kind != DayKind::Observed || sky.extraterrestrial <= 0) return sky;
    sky.clearness = day.exposure / sky.extraterrestrial;
    sky.sunshine = solar::sunshineHours(day.exposure, sky.extraterrestrial, sky.dayLength);
    sky.oktas = oktas::cloudOktas(day.exposure, sky.clearSky, site.latitude);
    return sky;
}

} // namespace conversion
