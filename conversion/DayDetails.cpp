#include "DayDetails.h"

#include "Formatter.h"
#include "OwnOutputs.h"
#include "RunSummary.h"
#include "platform/ReplacingFile.h"

#include <cstdio>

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
        return "no value";
    }
    return "";
}

void appendNumber(std::string& text, double value) {
    char number[kFixed3Room];
    text += ',';
    text.append(number, writeFixed3(number, value));
}

constexpr std::size_t kChunk = std::size_t{1} << 16;

std::string headerOf(const std::optional<solar::Site>& site) {
    std::string text(kDetailsHeaderStart);
    text += "capped (1 = yes),reference (MJ/m2),fraction (1 = clear)";
    if (site)
        text += ",Ra extraterrestrial (MJ/m2),clear-sky exposure (MJ/m2),clearness index (exposure/Ra),"
                "day length N (h),sunshine n (h),cloud cover (oktas; 8 = overcast)";
    text += ",suspect (above Ra / below 0.03 Ra)\r\n";
    return text;
}

// The date, the exposure, the day's kind, its cap, what it was divided by and the fraction. A day without
// an exposure has no number to give: its cells stay empty.
void appendDayColumns(std::string& text, const DayResult& day, const RunResults& results) {
    text += dateText({day.year, day.month, day.day});
    if (hasExposure(day.kind))
        appendNumber(text, day.exposure);
    else
        text += ',';
    text += std::string(",") + kindName(day.kind) + (day.capped ? ",1" : ",0");
    const std::optional<solar::Site>& clearSkyReference = results.days.basis().clearSky;
    appendNumber(
        text,
        clearSkyReference
            ? solar::clearSkyExposure(*clearSkyReference, day.year, day.month, day.day)
            : double(isCalendarMonth(day.month) ? results.months[std::size_t(day.month)].reference : 0));
    if (hasExposure(day.kind))
        appendNumber(text, day.fraction);
    else
        text += ',';
}

// Where the latitude is known: Ra, the clear sky, the clearness index, the day length, sunshine and
// oktas, only for a day with an exposure and a day of the year.
void appendSunColumns(std::string& text, const DayResult& day, const solar::Site& site) {
    if (!hasExposure(day.kind) || !isCalendarMonth(day.month)) {
        text += ",,,,,,";
        return;
    }
    const int j = *solar::dayOfYear(day.year, day.month, day.day);
    const double latitude = solar::radiansFromDegrees(site.latitude);
    const double ra = solar::extraterrestrialRadiation(latitude, j);
    const double hours = solar::daylightHours(solar::sunsetHourAngle(latitude, solar::declination(j)));
    const double clearSky = solar::clearSkyExposure(site, day.year, day.month, day.day);
    appendNumber(text, ra);
    appendNumber(text, clearSky);
    // A day of polar night has no sun to measure the exposure against: those cells stay empty.
    if (ra > 0)
        appendNumber(text, day.exposure / ra);
    else
        text += ',';
    appendNumber(text, hours);
    if (ra > 0) {
        appendNumber(text, solar::sunshineHours(day.exposure, ra, hours));
        appendNumber(text, solar::cloudOktas(day.exposure, clearSky));
    } else {
        text += ",,";
    }
}

// Hands the text to sink a chunk at a time, so a long record never sits in memory as text.
template <typename Sink>
void writeDetails(const RunResults& results, const std::optional<solar::Site>& site, Sink&& sink) {
    std::string text = headerOf(site);
    for (const DayResult& day : results.days) {
        appendDayColumns(text, day, results);
        if (site) appendSunColumns(text, day, *site);
        // Without a latitude nothing could be checked, and the row says so.
        text += ',';
        if (day.kind == DayKind::Observed)
            text += site ? suspicionText(suspicionOf(day, *site)) : "unchecked";
        text += "\r\n";
        if (text.size() >= kChunk) {
            sink(text);
            text.clear();
        }
    }
    sink(text);
}

} // namespace

void WriteDayDetails(const std::string& path, const RunResults& results,
                     const std::optional<solar::Site>& site) {
    platform::ReplacingFile file(path);
    writeDetails(results, site, [&](const std::string& chunk) { file.write(chunk); });
    file.commit();
}

} // namespace conversion
