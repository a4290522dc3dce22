#include "conversion/SolarRadiation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace conversion::solar;

// The worked examples of FAO Irrigation and Drainage Paper 56 (Allen et al. 1998), to the digits the
// paper prints them.
TEST(SolarRadiation, ReproducesTheWorkedExamples) {
    // Example 8: 20 degrees south on 3 September.
    const int j = dayOfYear(2021, 9, 3).value();
    EXPECT_EQ(j, 246);
    const double latitude = radiansFromDegrees(-20);
    EXPECT_NEAR(latitude, -0.35, 0.005);
    EXPECT_NEAR(inverseRelativeDistance(j), 0.985, 0.0005);
    const double delta = declination(j);
    EXPECT_NEAR(delta, 0.120, 0.0005);
    const double omega = sunsetHourAngle(latitude, delta);
    EXPECT_NEAR(omega, 1.527, 0.0005);
    EXPECT_NEAR(extraterrestrialRadiation(latitude, j), 32.2, 0.05);
    // Example 9: the same day's daylight hours.
    EXPECT_NEAR(daylightHours(omega), 11.7, 0.05);
    // Example 10: Rs 14.5 with N 10.9 and Ra 25.1 means 7.1 hours of sunshine.
    EXPECT_NEAR(sunshineHours(14.5, 25.1, 10.9), 7.1, 0.05);
    // Example 18: a station 100 m up, Ra 41.09.
    EXPECT_NEAR(clearSkyRadiation(41.09, 100), 30.90, 0.005);
}

TEST(SolarRadiation, InvertedFormulasStayInTheirRange) {
    struct Row {
        const char* name;
        double exposure;
        double clearSky;
        double oktas;
    };
    const Row rows[] = {
        {"as clear as clear sky", 30, 30, 0},
        {"a quarter of clear sky is overcast", 7.5, 30, 8},
        {"above clear sky is still clear", 33, 30, 0},
        {"nothing at all is overcast", 0, 30, 8},
        {"half of clear sky", 15, 30, 8 * std::pow(0.5 / 0.75, 1 / 3.4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(cloudOktas(row.exposure, row.clearSky), row.oktas, 1e-12);
    }
    // Round trip through Kasten and Czeplak's formula.
    for (double oktas : {0.0, 1.0, 4.0, 7.5, 8.0})
        EXPECT_NEAR(cloudOktas(30 * (1 - 0.75 * std::pow(oktas / 8, 3.4)), 30), oktas, 1e-9);
    EXPECT_EQ(sunshineHours(2, 25, 12), 0);   // below the Angstrom intercept
    EXPECT_EQ(sunshineHours(30, 25, 12), 12); // above the whole day
}

TEST(SolarRadiation, CalendarAndPolarEdges) {
    struct Row {
        const char* name;
        int year, month, day;
        std::optional<int> expected;
    };
    const Row rows[] = {
        {"1 January", 2021, 1, 1, 1},
        {"31 December", 2021, 12, 31, 365},
        {"a leap year's end", 2020, 12, 31, 366},
        {"1900 is no leap year", 1900, 3, 1, 60},
        {"2000 is one", 2000, 3, 1, 61},
        {"month 0 has no day", 2021, 0, 5, std::nullopt},
        {"month 13 neither", 2021, 13, 5, std::nullopt},
        {"31 February runs on", 2021, 2, 31, 62},
        {"day 0 of January is the day before 1 January", 2021, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dayOfYear(row.year, row.month, row.day), row.expected);
    }
    // Midwinter and midsummer beyond the polar circle: no sun, and sun all day.
    EXPECT_NEAR(extraterrestrialRadiation(radiansFromDegrees(80), *dayOfYear(2021, 12, 21)), 0, 1e-9);
    EXPECT_DOUBLE_EQ(daylightHours(sunsetHourAngle(radiansFromDegrees(80), declination(172))), 24);
    EXPECT_EQ(clearSkyExposure({-31.9, 0}, 2021, 0, 1), 0);
    // Day 0 of a month is a day like the one before it: its sky has a reference, so its oktas stay finite.
    for (const int day : {0, 366}) {
        SCOPED_TRACE(day);
        const double clearSky = clearSkyExposure({-20, 100}, 2021, 1, day);
        EXPECT_NEAR(clearSky, clearSkyExposure({-20, 100}, 2020, 12, 31), 0.01);
        EXPECT_TRUE(std::isfinite(cloudOktas(20, clearSky)));
    }
    EXPECT_NEAR(clearSkyExposure({-20, 100}, 2021, 9, 3), 0.752 * 32.2, 0.05);
}
