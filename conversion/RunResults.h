#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace conversion {

// How a day's exposure came about.
enum class DayKind : std::uint8_t {
    Observed, // the line gave a value below 9000
    Filled,   // a gap day that received the mean of its month (or of the next month with a valid day)
    Unfilled, // a gap day that no later month could fill: exposure 9999
    NoValue,  // the line had no usable value: exposure -9999
};

// One output day, as written to both files.
struct DayResult {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
    float exposure = 0;  // after filling
    double fraction = 0; // after capping
    DayKind kind = DayKind::Observed;
    bool capped = false; // the ratio was above 1 and became 1
};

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
    std::vector<DayResult> days; // one per data line, in file order; left empty unless keepDays
    bool keepDays = true;        // a caller that wants only the months spares the memory of every day
    std::array<MonthResult, 13> months{};
};

} // namespace conversion
