#include "conversion/RunSummary.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace conversion {
namespace {

std::string dateText(const SummaryDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year), int(date.month), int(date.day));
    return text;
}

} // namespace

RunSummary summarize(const RunResults& results) {
    RunSummary summary;
    if (!results.days.empty()) {
        const DayResult& first = results.days.front();
        const DayResult& last = results.days.back();
        summary.first = {first.year, first.month, first.day};
        summary.last = {last.year, last.month, last.day};
    }
    std::array<bool, 13> monthSeen{};
    summary.days = std::int64_t(results.days.size());
    for (const DayResult& day : results.days) {
        switch (day.kind) {
        case DayKind::Observed:
            ++summary.observed;
            break;
        case DayKind::Filled:
            ++summary.filled;
            break;
        case DayKind::Unfilled:
            ++summary.unfilled;
            break;
        case DayKind::NoValue:
            ++summary.noValue;
            break;
        }
        if (day.capped) ++summary.capped;
        if (day.month >= 1 && day.month <= 12) monthSeen[std::size_t(day.month)] = true;
    }
    for (int month = 1; month <= 12; ++month)
        if (monthSeen[std::size_t(month)] && !(results.months[std::size_t(month)].reference > 0))
            summary.monthsWithoutReference.push_back(month);
    return summary;
}

std::string formatSummaryLine(const RunSummary& summary, const std::string& input,
                              const StationDetails& station) {
    const bool empty = summary.days == 0;
    std::string line = "first=" + (empty ? std::string("none") : dateText(summary.first));
    line += " last=" + (empty ? std::string("none") : dateText(summary.last));
    line += " days=" + std::to_string(summary.days);
    line += " observed=" + std::to_string(summary.observed);
    line += " filled=" + std::to_string(summary.filled);
    line += " unfilled=" + std::to_string(summary.unfilled);
    line += " novalue=" + std::to_string(summary.noValue);
    line += " capped=" + std::to_string(summary.capped);
    line += " months_without_reference=";
    if (summary.monthsWithoutReference.empty()) line += "none";
    for (std::size_t i = 0; i < summary.monthsWithoutReference.size(); ++i) {
        if (i > 0) line += ',';
        line += std::to_string(summary.monthsWithoutReference[i]);
    }
    const std::pair<const char*, const std::string*> details[] = {{"station_number", &station.number},
                                                                  {"latitude", &station.latitude},
                                                                  {"longitude", &station.longitude},
                                                                  {"station_name", &station.name}};
    for (const auto& [key, value] : details) {
        if (value->empty()) continue;
        line += std::string(" ") + key + "=";
        std::string text = *value;
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
        line += platform::printable(text);
    }
    if (!input.empty()) {
        line += " input=" + platform::printable(input);
    }
    return line;
}

} // namespace conversion
