#include "chart/ChartData.h"

#include "conversion/Calendar.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace chart {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string dateText(const conversion::SummaryDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.year), int(date.month), int(date.day));
    return text;
}

} // namespace

bool daysSinceEpoch(int year, int month, int day, long long& days) {
    if (month < 1 || month > 12 || day < 1 || day > conversion::daysInMonth(year, month)) return false;
    // Counting from 1 March keeps the leap day at the end of the counted year.
    const long long y = (long long)year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    days = era * 146097 + dayOfEra - 719468;
    return true;
}

ChartData buildChartData(const conversion::RunResults& results,
                         const std::optional<conversion::solar::Site>& site) {
    ChartData data;
    data.summary = conversion::summarize(results);
    data.site = site;
    if (site) {
        // The curve of a common year: a leap year's extra day would only shift it by a day's width.
        constexpr int kCommonYear = 2001;
        data.clearSky.reserve(365);
        for (int month = 1; month <= 12; ++month) {
            const int days = conversion::daysInMonth(kCommonYear, month);
            for (int day = 1; day <= days; ++day)
                data.clearSky.push_back(
                    {month - 0.5 + (day - 0.5) / days,
                     conversion::solar::clearSkyExposure(*site, kCommonYear, month, day)});
        }
    }

    data.days.reserve(results.days.size());
    std::array<double, conversion::kMonthCount> exposureSum{};
    std::array<long long, conversion::kMonthCount> exposureCount{};
    for (const conversion::DayResult& day : results.days) {
        if (day.kind == conversion::DayKind::Observed && day.month >= 1 && day.month <= 12) {
            exposureSum[std::size_t(day.month)] += day.exposure;
            ++exposureCount[std::size_t(day.month)];
        }
        if (day.kind != conversion::DayKind::Observed && day.kind != conversion::DayKind::Filled) continue;
        long long epochDay = 0;
        if (!daysSinceEpoch(day.year, day.month, day.day, epochDay)) continue;
        data.days.push_back({double(epochDay) * kSecondsPerDay, day.year, day.month, day.day, day.exposure,
                             day.fraction, day.kind == conversion::DayKind::Filled, day.capped});
    }
    for (std::size_t month = 1; month <= 12; ++month) {
        const float reference = results.months[month].reference;
        data.reference[month - 1] = reference > 0 ? double(reference) : kNaN;
        data.meanExposure[month - 1] =
            exposureCount[month] > 0 ? exposureSum[month] / double(exposureCount[month]) : kNaN;
    }
    // Files come in date order; only a file that is not pays for the sort.
    const auto earlier = [](const ChartDay& a, const ChartDay& b) { return a.time < b.time; };
    if (!std::is_sorted(data.days.begin(), data.days.end(), earlier))
        std::stable_sort(data.days.begin(), data.days.end(), earlier);

    // The window holds the days of the last 30 calendar days, not the last 30 entries, so a gap in the
    // record shortens the mean instead of stretching it over months.
    data.runningMean.resize(data.days.size());
    double windowSum = 0;
    std::size_t windowStart = 0;
    for (std::size_t i = 0; i < data.days.size(); ++i) {
        windowSum += data.days[i].fraction;
        const double oldest = data.days[i].time - (kRunningMeanDays - 1) * kSecondsPerDay;
        while (data.days[windowStart].time < oldest)
            windowSum -= data.days[windowStart++].fraction;
        data.runningMean[i] = windowSum / double(i - windowStart + 1);
    }

    if (!data.days.empty()) {
        data.firstYear = data.days.front().year;
        data.yearCount = data.days.back().year - data.firstYear + 1;
        data.monthlyMean.assign(std::size_t(data.yearCount) * 12, 0.0);
        std::vector<long long> count(data.monthlyMean.size(), 0);
        for (const ChartDay& day : data.days) {
            const std::size_t cell = std::size_t(day.year - data.firstYear) * 12 + std::size_t(day.month - 1);
            data.monthlyMean[cell] += day.fraction;
            ++count[cell];
        }
        for (std::size_t cell = 0; cell < count.size(); ++cell)
            data.monthlyMean[cell] = count[cell] > 0 ? data.monthlyMean[cell] / double(count[cell]) : kNaN;
    }
    return data;
}

std::string summaryText(const conversion::RunSummary& summary) {
    std::string text;
    if (summary.days == 0) {
        text = "No data line\n";
    } else {
        text = "First day: " + dateText(summary.first) + "\n";
        text += "Last day: " + dateText(summary.last) + "\n";
    }
    text += "Days: " + std::to_string(summary.days) + "\n";
    text += "With an observed value: " + std::to_string(summary.observed) + "\n";
    text += "Gap days filled: " + std::to_string(summary.filled) + "\n";
    text += "Gap days left unfilled: " + std::to_string(summary.unfilled) + "\n";
    text += "Lines without a usable value: " + std::to_string(summary.noValue) + "\n";
    text += "Days capped at 1: " + std::to_string(summary.capped) + "\n";
    text += "Months without a reference: ";
    if (summary.monthsWithoutReference.empty()) text += "none";
    for (std::size_t i = 0; i < summary.monthsWithoutReference.size(); ++i) {
        if (i > 0) text += ", ";
        text += conversion::kMonthNames[std::size_t(summary.monthsWithoutReference[i] - 1)];
    }
    // What the references rest on: a month with an empty slot has too low a reference.
    text += "\nSlots filled/values offered, Jan-Dec:";
    for (std::size_t month = 0; month < 12; ++month)
        text += (month % 4 == 0 ? "\n  " : "  ") + std::to_string(summary.filledSlots[month]) + "/" +
                std::to_string(summary.offered[month]);
    if (!summary.monthsWithEmptySlots.empty()) text += "\nSome months have empty slots: doubt them";
    return text;
}

} // namespace chart
