#include "conversion/RunResults.h"

#include "conversion/ImplausibleDays.h"

#include <algorithm>

namespace conversion {

void DayList::restart(const FractionBasis& basis, bool keep, const std::optional<solar::Site>& judgeAt) {
    clear();
    m_basis = basis;
    m_keep = keep;
    m_tally.judgedAt = judgeAt;
    m_keepOrJudge = keep || judgeAt;
}

void DayList::releaseDays() {
    std::vector<Packed>().swap(m_packed);
    std::vector<std::pair<std::size_t, DayResult>>().swap(m_whole);
}

void DayList::clear() {
    m_packed.clear();
    m_whole.clear();
    const std::optional<solar::Site> judgedAt = m_tally.judgedAt;
    m_tally = {};
    m_tally.judgedAt = judgedAt;
}

void DayList::keepOrJudge(const DayResult& day) {
    if (m_tally.judgedAt) judge(day);
    if (m_keep) keep(day);
}

void DayList::judge(const DayResult& day) {
    countSuspect(m_tally.suspects, day, *m_tally.judgedAt);
}

bool DayList::fits(const DayResult& day) {
    return day.year >= 0 && day.month >= 0 && day.month < 16 && day.day >= 0 &&
           day.day < (std::int32_t{1} << kDayBits);
}

void DayList::keepWhole(const DayResult& day) {
    m_whole.emplace_back(m_packed.size(), day);
    m_packed.push_back({0, 0, kWhole});
}

void DayList::keep(const DayResult& day) {
    if (!fits(day)) return keepWhole(day);
    m_packed.push_back({day.exposure, std::uint32_t(day.year),
                        std::uint32_t(day.day) | std::uint32_t(day.month) << kDayBits |
                            std::uint32_t(day.kind) << (kDayBits + 4)});
}

DayResult DayList::operator[](std::size_t index) const {
    const Packed& packed = m_packed[index];
    if ((packed.rest & kWhole) != 0)
        return std::lower_bound(m_whole.begin(), m_whole.end(), index,
                                [](const auto& entry, std::size_t at) { return entry.first < at; })
            ->second;
    DayResult day;
    day.exposure = packed.exposure;
    day.year = std::int32_t(packed.year);
    day.day = std::int32_t(packed.rest & ((std::uint32_t{1} << kDayBits) - 1));
    day.month = std::int32_t(packed.rest >> kDayBits & 15);
    day.kind = DayKind(packed.rest >> (kDayBits + 4) & 3);
    day.fraction = m_basis.fraction(day.exposure, day.year, day.month, day.day, day.capped);
    return day;
}

RunResults againstReference(const RunResults& results, const std::optional<solar::Site>& clearSky) {
    FractionBasis basis;
    for (std::size_t month = 0; month < kMonthCount; ++month)
        basis.monthly[month] = results.months[month].reference;
    basis.clearSky = clearSky;
    RunResults rebased;
    rebased.keepDays = true;
    rebased.months = results.months;
    for (MonthResult& month : rebased.months)
        month.days = month.capped = 0;
    rebased.days.restart(basis, true);
    rebased.days.reserve(results.days.size());
    for (DayResult day : results.days) {
        day.fraction = basis.fraction(day.exposure, day.year, day.month, day.day, day.capped);
        if (day.month >= 0 && day.month < std::int32_t(kMonthCount)) {
            MonthResult& month = rebased.months[std::size_t(day.month)];
            ++month.days;
            month.capped += day.capped ? 1 : 0;
        }
        rebased.days.append(day);
    }
    return rebased;
}

} // namespace conversion
