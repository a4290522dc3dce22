#include "conversion/RunSummary.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace conversion {
namespace {

constexpr int kSlotsPerMonth = 20;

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

std::string dateText(const SummaryDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year), int(date.month), int(date.day));
    return text;
}

} // namespace

RunSummary summarize(const RunResults& results) {
    RunSummary summary;
    const DayTally& tally = results.days.tally();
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
    const std::array<bool, kMonthCount>& monthSeen = tally.monthSeen;
    for (int month = 1; month <= 12; ++month) {
        const MonthResult& result = results.months[std::size_t(month)];
        summary.offered[std::size_t(month - 1)] = result.validDays;
        summary.filledSlots[std::size_t(month - 1)] = result.filledSlots;
        if (!monthSeen[std::size_t(month)]) continue;
        if (!(result.reference > 0)) summary.monthsWithoutReference.push_back(month);
        if (result.filledSlots < kSlotsPerMonth) summary.monthsWithEmptySlots.push_back(month);
    }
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
    line += " months_without_reference=" + listText(summary.monthsWithoutReference);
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
    line += " slots_offered=" + listText(summary.offered);
    line += " slots_filled=" + listText(summary.filledSlots);
    line += " months_with_empty_slots=" + listText(summary.monthsWithEmptySlots);
    line += " capped_percent=" +
            percentText(summary.days == 0 ? 0 : double(summary.capped) / double(summary.days));
    if (!input.empty()) {
        line += " input=" + platform::printable(input);
    }
    return line;
}

std::vector<std::string> doubtsAbout(const RunResults& results, bool monthlyReference) {
    std::vector<std::string> doubts;
    std::string months;
    std::int64_t days = 0;
    std::int64_t capped = 0;
    for (std::size_t month = 0; month < results.months.size(); ++month) {
        const MonthResult& result = results.months[month];
        days += result.days;
        capped += result.capped;
        if (month == 0 || result.days == 0 || result.filledSlots >= kSlotsPerMonth) continue;
        months += (months.empty() ? " " : ", ") + std::to_string(month) + " (" +
                  std::to_string(result.filledSlots) + "/" + std::to_string(result.validDays) + ")";
    }
    if (monthlyReference && !months.empty())
        doubts.push_back("months with empty reference slots (slots filled/values offered):" + months +
                         "; an empty slot counts as 0, so those days read clearer than they were (a longer "
                         "record fills them)");
    const double share = days == 0 ? 0 : double(capped) / double(days);
    if (share > kDoubtfulCappedShare)
        doubts.push_back(percentText(share) +
                         "% of days are above their reference and capped at 1 (more than " +
                         std::to_string(int(kDoubtfulCappedShare * 100)) +
                         "%): the references are too low for this record");
    return doubts;
}

} // namespace conversion
