#include "conversion/RunSummary.h"

#include "conversion/Calendar.h"
#include "conversion/CloudOktas.h"
#include "conversion/Formatter.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace conversion {
namespace {

std::string percentText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 100 * share);
    return text;
}

template <typename Numbers> std::string listText(const Numbers& numbers) {
    if (numbers.empty()) return "none";
    std::string text;
    for (const auto number : numbers) {
        if (!text.empty()) text += ',';
        text += std::to_string(number);
    }
    return text;
}

} // namespace

std::string dateText(const SummaryDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year), int(date.month), int(date.day));
    return text;
}

RunSummary summarize(const RunResults& results, const std::optional<solar::Site>& site) {
    RunSummary summary;
    const DayTally& tally = results.days.tally();
    // A day's Ra, which judges it, depends on the latitude alone.
    if (site && tally.judgedAt && tally.judgedAt->latitude == site->latitude) {
        summary.suspects = tally.suspects;
    } else if (site && results.days.size() == std::size_t(tally.days)) {
        SuspectCounts counts;
        for (const DayResult& day : results.days)
            countSuspect(counts, day, *site);
        summary.suspects = counts;
    }
    if (tally.days > 0) {
        summary.first = {tally.first.year, tally.first.month, tally.first.day};
        summary.last = {tally.last.year, tally.last.month, tally.last.day};
    }
    summary.days = tally.days;
    summary.observed = tally.kinds[std::size_t(DayKind::Observed)];
    summary.filled = tally.kinds[std::size_t(DayKind::Filled)];
    summary.unfilled = tally.kinds[std::size_t(DayKind::Unfilled)];
    summary.noValue = tally.kinds[std::size_t(DayKind::NoValue)];
    summary.capped = tally.capped;
    if (tally.observedFractions > 0)
        summary.meanFraction = tally.observedFractionSum / double(tally.observedFractions);
    summary.reference = referenceName(results.days.basis());
    const std::array<bool, kMonthCount>& monthSeen = tally.monthSeen;
    for (int month = 1; month <= 12; ++month) {
        const MonthResult& result = results.months[std::size_t(month)];
        summary.offered[std::size_t(month - 1)] = result.validDays;
        summary.filledSlots[std::size_t(month - 1)] = result.filledSlots;
        if (!monthSeen[std::size_t(month)]) continue;
        if (!(result.reference > 0)) summary.monthsWithoutReference.push_back(month);
        if (result.filledSlots < kReferenceSlots) summary.monthsWithEmptySlots.push_back(month);
    }
    return summary;
}

namespace {

// A value of the summary, free of blanks, which would split it.
std::string valueText(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
    return platform::printable(text);
}

// A number in its shortest exact form: -31.9275 as the note has it, -31.93 as typed.
std::string shortestText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string stationText(const SummarySource& source) {
    std::vector<std::pair<const char*, std::string>> keys;
    if (!source.stationNumber.empty()) keys.emplace_back("station_number", source.stationNumber);
    if (source.site) {
        keys.emplace_back("latitude", shortestText(source.site->latitude));
        keys.emplace_back("latitude_source", placeSourceName(source.placeSources.latitude));
    }
    if (!source.station.longitude.empty()) keys.emplace_back("longitude", source.station.longitude);
    if (source.site) {
        keys.emplace_back("elevation", shortestText(source.site->elevation));
        keys.emplace_back("elevation_source", placeSourceName(source.placeSources.elevation));
    }
    if (!source.station.name.empty()) keys.emplace_back("station_name", source.station.name);
    if (source.site)
        keys.emplace_back("oktas_method", oktas::methodText(oktas::methodAt(source.site->latitude)));
    std::string text;
    for (const auto& [key, value] : keys)
        text += std::string(" ") + key + "=" + valueText(value);
    return text;
}

} // namespace

std::string formatSummaryLine(const RunSummary& summary, const std::string& input,
                              const SummarySource& source) {
    const bool empty = summary.days == 0;
    std::string line = "first=" + (empty ? std::string("none") : dateText(summary.first));
    line += " last=" + (empty ? std::string("none") : dateText(summary.last));
    line += " days=" + std::to_string(summary.days);
    line += " observed=" + std::to_string(summary.observed);
    line += " filled=" + std::to_string(summary.filled);
    line += " unfilled=" + std::to_string(summary.unfilled);
    line += " novalue=" + std::to_string(summary.noValue);
    line += " capped=" + std::to_string(summary.capped);
    line += " months_without_reference=" + listText(summary.monthsWithoutReference);
    line += stationText(source);
    line += " slots_offered=" + listText(summary.offered);
    line += " slots_filled=" + listText(summary.filledSlots);
    line += " months_with_empty_slots=" + listText(summary.monthsWithEmptySlots);
    line += " capped_percent=" +
            percentText(summary.days == 0 ? 0 : double(summary.capped) / double(summary.days));
    line +=
        " mean_fraction=" + (summary.meanFraction ? fixed3Text(*summary.meanFraction) : std::string("none"));
    line += std::string(" reference=") + summary.reference;
    line += " suspect_above_ra=" + (summary.suspects ? std::to_string(summary.suspects->aboveExtraterrestrial)
                                                     : std::string("unchecked"));
    line += " suspect_below_kt=" + (summary.suspects ? std::to_string(summary.suspects->belowLowestClearness)
                                                     : std::string("unchecked"));
    if (!source.version.empty()) line += " version=" + valueText(source.version);
    if (!input.empty()) line += " input=" + platform::printable(input);
    return line;
}

namespace {

std::string counted(std::int64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// A record's length as a person would say it: years, or months or days when under a year.
std::string lengthText(std::int64_t days) {
    if (days >= 365) return counted(std::max<std::int64_t>(1, std::llround(double(days) / 365.25)), "year");
    if (days >= 28) return counted(std::llround(double(days) / 30.44), "month");
    return counted(days, "day");
}

std::string wholePercent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * share);
    return text;
}

const char* const kUseClearSky = " The clear-sky reference reads this file better.";

} // namespace

std::string doubtAbout(const RunResults& results, bool monthlyReference) {
    std::int64_t days = 0;
    std::int64_t capped = 0;
    std::string shortMonths;
    for (std::size_t month = 0; month < results.months.size(); ++month) {
        const MonthResult& result = results.months[month];
        days += result.days;
        capped += result.capped;
        if (month == 0 || result.days == 0 || result.filledSlots >= kReferenceSlots) continue;
        shortMonths += (shortMonths.empty() ? "" : ", ") + std::to_string(result.filledSlots) + " of " +
                       std::to_string(kReferenceSlots) + " in " + std::string(kMonthNames[month - 1]);
    }
    const double share = days == 0 ? 0 : double(capped) / double(days);
    const bool tooManyCapped = share > kDoubtfulCappedShare;
    if (!monthlyReference) {
        if (!tooManyCapped) return {};
        return wholePercent(share) +
               " of days reach their clear-sky exposure and read as clear. Check the station's latitude and "
               "height.";
    }
    if (days < kShortRecordDays && (tooManyCapped || !shortMonths.empty()))
        return "Only " + lengthText(days) + " of data: " + wholePercent(share) +
               " of days reach their month's reference and read as clear." + kUseClearSky;
    if (!shortMonths.empty())
        return "High days found for the reference: " + shortMonths +
               "; those months read clearer than they were." + kUseClearSky;
    if (tooManyCapped)
        return wholePercent(share) +
               " of days reach their month's reference and read as clear: the references are too low for "
               "this record." +
               kUseClearSky;
    return {};
}

} // namespace conversion
