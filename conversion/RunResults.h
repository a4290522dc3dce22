#pragma once

#include "Calendar.h"
#include "conversion/DayResult.h"
#include "conversion/SolarRadiation.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace conversion {

// What a day's exposure is divided by: its month's reference (month numbers 0 to 12 index them), or with a
// site the day's clear-sky exposure there. The run writes its fractions with this, and the kept days give
// them back with it, so both are the same numbers to the last bit.
struct FractionBasis {
    std::array<float, kMonthCount> monthly{};
    std::optional<solar::Site> clearSky;

    // Both in the header, as a run asks them for every day.
    double referenceFor(std::int32_t year, std::int32_t month, std::int32_t day) const {
        if (clearSky) return solar::clearSkyExposure(*clearSky, year, month, day);
        return month >= 0 && month < std::int32_t(monthly.size()) ? monthly[std::size_t(month)] : 0;
    }
    // The exposure over the reference, capped at 1. A reference of 0 gives an infinity or, for a zero
    // exposure, a not-a-number that carries its sign bit on every processor.
    double fraction(float exposure, std::int32_t year, std::int32_t month, std::int32_t day,
                    bool& capped) const {
        const double fraction = static_cast<double>(exposure) / referenceFor(year, month, day);
        capped = fraction > 1;
        if (std::isnan(fraction)) return -std::numeric_limits<double>::quiet_NaN();
        return capped ? 1 : fraction;
    }
};

// The reference as the converter's option names it: "monthly" or "clear-sky".
inline const char* referenceName(const FractionBasis& basis) {
    return basis.clearSky ? "clear-sky" : "monthly";
}

// What the summary counts, gathered as the days go by, so that a summary needs no day kept.
struct DayTally {
    std::int64_t days = 0;
    std::array<std::int64_t, 4> kinds{}; // indexed by DayKind
    std::int64_t capped = 0;
    DayResult first;
    DayResult last;
    std::array<bool, kMonthCount> monthSeen{}; // month numbers 1 to 12 that some day has
    // The fractions of the measured days that have one (a reference of 0 can leave it no number).
    double observedFractionSum = 0;
    std::int64_t observedFractions = 0;
    // Only when the list judges its days at a site, which is given beside the counts.
    std::optional<solar::Site> judgedAt;
    SuspectCounts suspects;
};

// The days of a run in file order, twelve bytes each: the exposure, the year, and the day of the month,
// month and kind in one word. The fraction and the cap are worked out again from the exposure and the
// basis when a day is read. A day that does not fit (a day number from 2^25 on, a month above 15) is kept
// whole beside the list.
class DayList {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = DayResult;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = DayResult;
        Iterator(const DayList* list, std::size_t index) : m_list(list), m_index(index) {}
        DayResult operator*() const { return (*m_list)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        const DayList* m_list;
        std::size_t m_index;
    };

    // Forgets every day and sets what fractions are read back with; with a site, the suspect days there
    // are counted as the days go by.
    void restart(const FractionBasis& basis, bool keep, const std::optional<solar::Site>& judgeAt = {});
    // A day whose fraction and cap the basis gave, as a run appends it.
    void append(const DayResult& day) {
        count(day);
        // One test for both, as a run appends every day.
        if (m_keepOrJudge) keepOrJudge(day);
    }
    void reserve(std::size_t days) { m_packed.reserve(days); }
    void clear();
    // Gives the kept days' memory back and keeps the tally, for a reader that has taken what it needs.
    void releaseDays();

    // The days kept; none when the list was restarted not to keep them.
    std::size_t size() const { return m_packed.size(); }
    bool empty() const { return m_packed.empty(); }
    DayResult operator[](std::size_t index) const;
    DayResult front() const { return (*this)[0]; }
    DayResult back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // Every day appended, kept or not.
    const DayTally& tally() const { return m_tally; }
    const FractionBasis& basis() const { return m_basis; }

private:
    struct Packed {
        float exposure;
        std::uint32_t year;
        std::uint32_t rest; // day (25 bits), month (4), kind (2), kept whole (1)
    };
    static constexpr int kDayBits = 25;
    static constexpr std::uint32_t kWhole = std::uint32_t{1} << 31;

    static bool fits(const DayResult& day);
    void count(const DayResult& day) {
        if (m_tally.days == 0) m_tally.first = day;
        m_tally.last = day;
        ++m_tally.days;
        ++m_tally.kinds[std::size_t(day.kind)];
        m_tally.capped += day.capped ? 1 : 0;
        if (isCalendarMonth(day.month)) m_tally.monthSeen[std::size_t(day.month)] = true;
        if (day.kind == DayKind::Observed && std::isfinite(day.fraction)) {
            m_tally.observedFractionSum += day.fraction;
            ++m_tally.observedFractions;
        }
    }
    void keepOrJudge(const DayResult& day);
    void judge(const DayResult& day);
    void keep(const DayResult& day); // packed when it fits, else whole
    void keepWhole(const DayResult& day);

    FractionBasis m_basis;
    bool m_keep = true;
    bool m_keepOrJudge = true;
    std::vector<Packed> m_packed;
    std::vector<std::pair<std::size_t, DayResult>> m_whole; // by index, ascending
    DayTally m_tally;
};

static_assert(sizeof(float) + 2 * sizeof(std::uint32_t) == 12, "a kept day takes twelve bytes");

// One calendar month over the whole file, all years together.
struct MonthResult {
    float reference = 0;        // 0 when no value entered the month's slot row
    std::int64_t validDays = 0; // valid values offered to the slot row
    // Slots of the row holding a value; an empty one counts as 0 in the reference.
    std::int32_t filledSlots = 0;
    std::int64_t days = 0;   // data lines of the month, in every year
    std::int64_t capped = 0; // of those, days whose ratio was above 1 and became 1
};

// What a run gives to callers that want more than the two files. Month numbers 0 to 12 index months.
struct RunResults {
    DayList days; // one per data line, in file order; left empty unless keepDays
    // A caller that wants only the months and the summary spares the memory of every day.
    bool keepDays = true;
    std::array<MonthResult, kMonthCount> months{};
};

// The same run's kept days with their fractions and caps worked out against another reference: the
// months' own (no site) or the clear sky at a site, to the last bit as a run under that reference gives
// them; the months' capped days are counted again. Nothing is read or written.
RunResults againstReference(const RunResults& results, const std::optional<solar::Site>& clearSky);

} // namespace conversion
