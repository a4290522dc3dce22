#include "chart/ChartData.h"

#include "conversion/Calendar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace chart {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whole names: a screen reader reads an abbreviation as it stands.
constexpr std::array<std::string_view, 12> kSpokenMonths = {"January",   "February", "March",    "April",
                                                            "May",       "June",     "July",     "August",
                                                            "September", "October",  "November", "December"};

} // namespace

bool daysSinceEpoch(int year, int month, int day, long long& days) {
    using namespace std::chrono;
    // The calendar's types keep a day only below 256.
    if (!conversion::isCalendarMonth(month) || day < 1 || day > 31) return false;
    // The calendar repeats every 400 years (146097 days): the date is taken in the first such cycle, so
    // that any year fits the calendar's types, and the whole cycles are added.
    const long long cycles = (year >= 0 ? year : year - 399LL) / 400;
    const year_month_day date{std::chrono::year(int(year - cycles * 400)),
                              std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    if (!date.ok()) return false;
    days = sys_days(date).time_since_epoch().count() + cycles * 146097;
    return true;
}

namespace {

// A day the figure can draw: observed or filled, on a date the calendar has.
bool drawable(const conversion::DayResult& day, long long& epochDay) {
    return conversion::hasExposure(day.kind) && daysSinceEpoch(day.year, day.month, day.day, epochDay);
}

// The drawable days of a run in date order (file order among equal dates), read one at a time: from the
// list itself when its dates never go back, as in every downloaded file, else through an index sorted by
// date, four bytes a day. Either way no day is copied whole.
class DateOrder {
public:
    DateOrder(const conversion::DayList& list, const std::optional<conversion::solar::Site>& site)
        : m_list(list), m_site(site) {
        bool inOrder = true;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const conversion::DayResult day = list[i];
            long long epochDay = 0;
            if (!drawable(day, epochDay)) continue;
            if (m_count > 0 && epochDay < m_last) inOrder = false;
            if (m_count == 0 || epochDay > m_last) {
                m_last = epochDay;
                m_lastYear = day.year;
            }
            ++m_count;
        }
        if (inOrder) return;
        m_index.reserve(std::size_t(m_count));
        for (std::size_t i = 0; i < list.size(); ++i) {
            long long epochDay = 0;
            if (drawable(list[i], epochDay)) m_index.push_back(std::uint32_t(i));
        }
        const auto earlier = [&list](std::uint32_t a, std::uint32_t b) {
            long long dayA = 0, dayB = 0;
            drawable(list[a], dayA);
            drawable(list[b], dayB);
            return dayA < dayB;
        };
        std::stable_sort(m_index.begin(), m_index.end(), earlier);
    }

    std::int64_t count() const { return m_count; }
    long long lastDay() const { return m_last; }
    int lastYear() const { return m_lastYear; }

    class Cursor {
    public:
        explicit Cursor(const DateOrder& order) : m_order(order) { settle(); }
        bool done() const { return m_at == m_order.positions(); }
        const ChartDay& day() const { return m_day; }
        void advance() {
            ++m_at;
            settle();
        }

    private:
        // Stays on, or moves on to, the next drawable day and reads it.
        void settle() {
            for (; m_at < m_order.positions(); ++m_at) {
                const conversion::DayResult day = m_order.m_list[m_order.listIndex(m_at)];
                long long epochDay = 0;
                if (!drawable(day, epochDay)) continue;
                m_day = {double(epochDay) * kSecondsPerDay,
                         day.year,
                         day.month,
                         day.day,
                         day.exposure,
                         day.fraction,
                         day.kind == conversion::DayKind::Filled,
                         day.capped,
                         m_order.m_site ? conversion::suspicionOf(day, *m_order.m_site)
                                        : conversion::Suspicion::None};
                return;
            }
        }

        const DateOrder& m_order;
        std::size_t m_at = 0;
        ChartDay m_day;
    };

private:
    std::size_t positions() const { return m_index.empty() ? m_list.size() : m_index.size(); }
    std::size_t listIndex(std::size_t position) const {
        return m_index.empty() ? position : m_index[position];
    }

    const conversion::DayList& m_list;
    const std::optional<conversion::solar::Site>& m_site;
    std::vector<std::uint32_t> m_index; // empty when the list is in date order
    std::int64_t m_count = 0;
    long long m_last = 0;
    int m_lastYear = 0;
};

// Keeps of a long record what the figure can show: see kMostDrawnDays.
class Sampler {
public:
    Sampler(ChartData& data, std::int64_t days, double firstTime, double lastTime)
        : m_data(data), m_stride((days + kSampleStrideDays - 1) / kSampleStrideDays), m_first(firstTime),
          m_width(lastTime - firstTime), m_seen(std::size_t(2) * kSampleColumns * kSampleLevels) {
        // No copy while the sample grows; untouched room costs nothing.
        m_data.days.reserve(m_seen.size() + std::size_t(days / m_stride) + 2);
    }

    void add(const ChartDay& day, double mean) {
        const int column = columnOf(day.time);
        const std::size_t cell =
            (std::size_t(day.filled ? 1 : 0) * kSampleColumns + std::size_t(column)) * kSampleLevels +
            std::size_t(levelOf(day.fraction));
        if (!m_seen[cell] || day.suspicion != conversion::Suspicion::None || ++m_sinceKept >= m_stride) {
            m_seen[cell] = true;
            m_sinceKept = 0;
            m_data.days.push_back(day);
        }
        m_last = day;
        if (column != m_column) {
            closeColumn();
            m_column = column;
            m_lowest = m_highest = m_opening = {day.time, mean};
        }
        if (mean < m_lowest.value) m_lowest = {day.time, mean};
        if (mean > m_highest.value) m_highest = {day.time, mean};
        m_closing = {day.time, mean};
    }

    void finish() {
        closeColumn();
        if (!m_data.days.empty() && m_data.days.back().time != m_last.time) m_data.days.push_back(m_last);
    }

private:
    int columnOf(double time) const {
        if (m_width <= 0) return 0;
        return std::min(int((time - m_first) / m_width * kSampleColumns), kSampleColumns - 1);
    }
    static int levelOf(double fraction) {
        if (!(fraction > 0)) return 0;
        return std::min(int(fraction * kSampleLevels), kSampleLevels - 1);
    }
    // A column's line: where it comes in, its lowest and highest point in their order, where it leaves.
    void closeColumn() {
        if (m_column < 0) return;
        std::vector<TimePoint>& line = m_data.runningMean;
        const bool lowFirst = m_lowest.time <= m_highest.time;
        for (const TimePoint& point :
             {m_opening, lowFirst ? m_lowest : m_highest, lowFirst ? m_highest : m_lowest, m_closing})
            if (line.empty() || point.time != line.back().time) line.push_back(point);
    }

    ChartData& m_data;
    std::int64_t m_stride;
    std::int64_t m_sinceKept = 0;
    double m_first;
    double m_width;
    std::vector<bool> m_seen; // by kind, column and level
    ChartDay m_last;
    int m_column = -1;
    TimePoint m_opening, m_lowest, m_highest, m_closing;
};

// The curve of a common year: a leap year's extra day would only shift it by a day's width.
std::vector<YearPoint> clearSkyCurve(const conversion::solar::Site& site) {
    constexpr int kCommonYear = 2001;
    std::vector<YearPoint> curve;
    curve.reserve(365);
    for (int month = 1; month <= 12; ++month) {
        const int days = conversion::daysInMonth(kCommonYear, month);
        for (int day = 1; day <= days; ++day)
            curve.push_back({month - 0.5 + (day - 0.5) / days,
                             conversion::solar::clearSkyExposure(site, kCommonYear, month, day)});
    }
    return curve;
}

void addMonthlyExposure(ChartData& data, const conversion::RunResults& results) {
    std::array<double, conversion::kMonthCount> exposureSum{};
    std::array<long long, conversion::kMonthCount> exposureCount{};
    for (const conversion::DayResult& day : results.days) {
        if (day.kind == conversion::DayKind::Observed && conversion::isCalendarMonth(day.month)) {
            exposureSum[std::size_t(day.month)] += day.exposure;
            ++exposureCount[std::size_t(day.month)];
        }
    }
    for (std::size_t month = 1; month <= 12; ++month) {
        const float reference = results.months[month].reference;
        data.reference[month - 1] = reference > 0 ? double(reference) : kNaN;
        data.meanExposure[month - 1] =
            exposureCount[month] > 0 ? exposureSum[month] / double(exposureCount[month]) : kNaN;
    }
}

// The heat map's rows: one a year, or several years a row where there are more than kMostHeatMapRows.
void layOutYears(ChartData& data, int firstYear, int lastYear) {
    const long long years = (long long)lastYear - firstYear + 1;
    const long long yearsPerRow = (years + kMostHeatMapRows - 1) / kMostHeatMapRows;
    const long long rows = (years + yearsPerRow - 1) / yearsPerRow;
    data.firstYear = firstYear;
    data.yearCount = years;
    data.yearsPerRow = int(yearsPerRow);
    data.monthlyMean.assign(std::size_t(rows) * 12, 0.0);
}

// The window holds the days of the last 30 calendar days, not the last 30 entries, so a gap in the record
// shortens the mean instead of stretching it over months.
class RunningMean {
public:
    explicit RunningMean(const DateOrder& order) : m_oldest(order) {}

    // The mean up to and including day, the days being added in date order.
    double add(const ChartDay& day) {
        m_sum += day.fraction;
        ++m_days;
        const double oldest = day.time - (kRunningMeanDays - 1) * kSecondsPerDay;
        for (; m_oldest.day().time < oldest; m_oldest.advance()) {
            m_sum -= m_oldest.day().fraction;
            --m_days;
        }
        return m_sum / double(m_days);
    }

private:
    DateOrder::Cursor m_oldest;
    double m_sum = 0;
    std::int64_t m_days = 0;
};

// The mean fraction of each heat-map cell and of each calendar month.
class MonthMeans {
public:
    explicit MonthMeans(ChartData& data) : m_data(data), m_cellDays(data.monthlyMean.size(), 0) {}

    void add(const ChartDay& day) {
        const std::size_t cell =
            std::size_t(((long long)day.year - m_data.firstYear) / m_data.yearsPerRow) * 12 +
            std::size_t(day.month - 1);
        m_data.monthlyMean[cell] += day.fraction;
        ++m_cellDays[cell];
        m_monthSum[std::size_t(day.month - 1)] += day.fraction;
        ++m_monthDays[std::size_t(day.month - 1)];
    }

    void finish() {
        for (std::size_t cell = 0; cell < m_cellDays.size(); ++cell)
            m_data.monthlyMean[cell] =
                m_cellDays[cell] > 0 ? m_data.monthlyMean[cell] / double(m_cellDays[cell]) : kNaN;
        for (std::size_t month = 0; month < 12; ++month)
            if (m_monthDays[month] > 0)
                m_data.monthFraction[month] = m_monthSum[month] / double(m_monthDays[month]);
    }

private:
    ChartData& m_data;
    std::vector<long long> m_cellDays;
    std::array<double, 12> m_monthSum{};
    std::array<long long, 12> m_monthDays{};
};

// One pass over the drawable days in date order: the days and the running mean, whole or sampled, and the
// monthly means.
void addDays(ChartData& data, const DateOrder& order) {
    const ChartDay first = DateOrder::Cursor(order).day();
    layOutYears(data, first.year, order.lastYear());
    std::optional<Sampler> sampler;
    if (std::size_t(order.count()) > kMostDrawnDays) {
        sampler.emplace(data, order.count(), first.time, double(order.lastDay()) * kSecondsPerDay);
    } else {
        data.days.reserve(std::size_t(order.count()));
        data.runningMean.reserve(std::size_t(order.count()));
    }
    RunningMean running(order);
    MonthMeans means(data);
    for (DateOrder::Cursor cursor(order); !cursor.done(); cursor.advance()) {
        const ChartDay& day = cursor.day();
        const double mean = running.add(day);
        means.add(day);
        if (sampler) {
            sampler->add(day, mean);
        } else {
            data.days.push_back(day);
            data.runningMean.push_back({day.time, mean});
        }
    }
    if (sampler) sampler->finish();
    means.finish();
}

} // namespace

ChartData buildChartData(const conversion::RunResults& results,
                         const std::optional<conversion::solar::Site>& site) {
    ChartData data;
    data.summary = conversion::summarize(results, site);
    data.site = site;
    data.clearSkyReference = results.days.basis().clearSky.has_value();
    data.doubt = conversion::doubtAbout(results, !data.clearSkyReference);
    data.monthFraction.fill(kNaN);
    if (site) data.clearSky = clearSkyCurve(*site);
    addMonthlyExposure(data, results);
    const DateOrder order(results.days, site);
    data.drawableDays = order.count();
    if (order.count() > 0) addDays(data, order);
    return data;
}

std::string summaryText(const conversion::RunSummary& summary) {
    std::string text;
    if (summary.days == 0) {
        text = "No data line\n";
    } else {
        text = "First day: " + conversion::dateText(summary.first) + "\n";
        text += "Last day: " + conversion::dateText(summary.last) + "\n";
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
    text += "\nSuspect days: ";
    if (summary.suspects)
        text += std::to_string(summary.suspects->aboveExtraterrestrial) + " above Ra,\n  " +
                std::to_string(summary.suspects->belowLowestClearness) + " below 0.03 Ra";
    else
        text += "not checked\n  (no latitude)";
    // What the references rest on: a month short of high days has too low a reference (see highDaysGrid).
    text += "\nHigh days found for the reference (of 20):";
    return text;
}

std::string highDaysGrid(const conversion::RunSummary& summary) {
    std::string text;
    for (std::size_t first = 0; first < 12; first += 4) {
        std::string names, counts;
        for (std::size_t month = first; month < first + 4; ++month) {
            const std::string count = std::to_string(summary.filledSlots[month]);
            names += std::string(month > first ? " " : "") + std::string(conversion::kMonthNames[month]);
            counts += std::string(month > first ? " " : "") +
                      std::string(3 - std::min<std::size_t>(count.size(), 3), ' ') + count;
        }
        text += (first > 0 ? "\n" : "") + names + "\n" + counts;
    }
    return text;
}

std::string figureDescription(const ChartData& data, const std::string& stationName) {
    const conversion::RunSummary& summary = data.summary;
    std::string text;
    if (!stationName.empty()) text = "Station " + stationName + ". ";
    if (summary.days == 0) return text + "No data line, so nothing is drawn.";
    text += "From " + conversion::dateText(summary.first) + " to " + conversion::dateText(summary.last) +
            ", " + std::to_string(summary.days) + " days, of which " + std::to_string(summary.observed) +
            " observed, " + std::to_string(summary.filled) + " filled and " + std::to_string(summary.capped) +
            " capped at 1. Mean fraction (1 = clear, 0 = overcast):";
    int months = 0;
    for (std::size_t month = 0; month < 12; ++month) {
        if (std::isnan(data.monthFraction[month])) continue;
        char value[32];
        std::snprintf(value, sizeof value, "%.2f", data.monthFraction[month]);
        text += std::string(months++ == 0 ? " " : ", ") + std::string(kSpokenMonths[month]) + " " + value;
    }
    text += months == 0 ? " no day has one." : months < 12 ? "; no day in the other months." : ".";
    if (!summary.monthsWithoutReference.empty()) {
        text += " Months without a reference:";
        for (std::size_t i = 0; i < summary.monthsWithoutReference.size(); ++i)
            text += std::string(i == 0 ? " " : ", ") +
                    std::string(kSpokenMonths[std::size_t(summary.monthsWithoutReference[i] - 1)]);
        text += ".";
    }
    if (!data.doubt.empty()) text += " Warning: " + data.doubt;
    return text;
}

} // namespace chart
