#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The calendar as the engine, the chart and the sample generator count it: Gregorian, months 1 to 12.
namespace conversion {

// Month numbers index the run's tables directly, 0 to 12: a file may write a month 0, which the run keeps
// as a month of its own beside January to December.
inline constexpr std::size_t kMonthCount = 13;

// A month of the calendar, January to December: month 0 and numbers above 12 have no day of the year.
constexpr bool isCalendarMonth(std::int64_t month) {
    return month >= 1 && month <= 12;
}

// The high values a month's reference is the mean of: its slot table's size.
inline constexpr int kReferenceSlots = 20;

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// For a month from 1 to 12.
constexpr int daysInMonth(std::int64_t year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// January first.
inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace conversion
