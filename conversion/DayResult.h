#pragma once

#include <cstdint>

// One day of a run, and the counts of suspect days: what the run, its summary and the rule that judges a
// day all speak of, below each of them.
namespace conversion {

// How a day's exposure came about.
enum class DayKind : std::uint8_t {
    Observed, // the line gave a value below 9000
    Filled,   // a gap day that received the mean of its month (or of the next month with a valid day)
    Unfilled, // a gap day that no later month could fill: no exposure (the outputs write 9999)
    NoValue,  // the line had no usable value: no exposure (the outputs write -9999)
};

// Only these days have an exposure, and so a fraction.
constexpr bool hasExposure(DayKind kind) {
    return kind == DayKind::Observed || kind == DayKind::Filled;
}

// One output day, as written to both files.
struct DayResult {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
    float exposure = 0;  // after filling; NaN for a day without one (unfilled, or no usable value)
    double fraction = 0; // after capping; NaN without an exposure
    DayKind kind = DayKind::Observed;
    bool capped = false; // the ratio was above 1 and became 1
};

// Measured days whose exposure no sky gives (see suspicionOf in ImplausibleDays.h).
struct SuspectCounts {
    std::int64_t aboveExtraterrestrial = 0;
    std::int64_t belowLowestClearness = 0;
};

} // namespace conversion
