#include "conversion/CloudOktas.h"
#include "TestFiles.h"

#include "conversion/SolarRadiation.h"
#include "conversion/StationTable.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace oktas = conversion::oktas;

TEST(CloudOktas, TheCurveFallsFromOvercastAndHoldsWhereItWasFitted) {
    EXPECT_EQ(oktas::fittedOktas(0), 8.0);
    EXPECT_EQ(oktas::fittedOktas(-0.5), 8.0); // flat beyond its ends
    EXPECT_EQ(oktas::fittedOktas(3), 0.827);
    EXPECT_NEAR(oktas::fittedOktas(0.875), (2.723 + 1.884) / 2, 1e-12); // linear between knots
    EXPECT_TRUE(std::isnan(oktas::fittedOktas(std::nan(""))));
    for (double k = 0; k < 1.3; k += 0.01)
        EXPECT_LE(oktas::fittedOktas(k + 0.01), oktas::fittedOktas(k)) << k;

    struct Row {
        double latitude;
        oktas::Method method;
    };
    const Row rows[] = {
        {-31.93, oktas::Method::Fitted},    {-27, oktas::Method::Fitted},
        {-36, oktas::Method::Fitted},       {-26, oktas::Method::Blended},
        {-37.83, oktas::Method::Blended},   {-25, oktas::Method::Published},
        {-12.42, oktas::Method::Published}, {-42.89, oktas::Method::Published},
        {31.93, oktas::Method::Published},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.latitude);
        EXPECT_EQ(oktas::methodAt(row.latitude), row.method);
        const double exposure = 14, clearSky = 25;
        const double fitted = oktas::fittedOktas(exposure / clearSky);
        const double published = conversion::solar::cloudOktas(exposure, clearSky);
        const double got = oktas::cloudOktas(exposure, clearSky, row.latitude);
        if (row.method == oktas::Method::Fitted) {
            EXPECT_EQ(got, fitted);
        } else if (row.method == oktas::Method::Published) {
            EXPECT_EQ(got, published);
        } else {
            EXPECT_GT(got, std::min(fitted, published));
            EXPECT_LT(got, std::max(fitted, published));
        }
    }
    EXPECT_STREQ(oktas::methodText(oktas::Method::Blended), "blended");
}

namespace {

struct Figures {
    double r, rmse, meanError;
};

Figures figuresOf(const std::vector<double>& estimates, const std::vector<double>& observations) {
    const double n = double(observations.size());
    double me = 0, se = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        me += estimates[i] - observations[i];
        se += (estimates[i] - observations[i]) * (estimates[i] - observations[i]);
        mx += estimates[i];
        my += observations[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        sxy += (estimates[i] - mx) * (observations[i] - my);
        sxx += (estimates[i] - mx) * (estimates[i] - mx);
        syy += (observations[i] - my) * (observations[i] - my);
    }
    return {sxy / std::sqrt(sxx * syy), std::sqrt(se / n), me / n};
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        fields.push_back(field);
    return fields;
}

// A day: its clear-sky index and the oktas observed.
using Point = std::pair<double, double>;

// The curve as the fitting tool fits it: the pool-adjacent-violators fit of a falling curve, read at
// the knots 0, 0.05, ..., 1.20 and rounded to three decimals.
std::vector<double> fitCurve(std::vector<Point> points) {
    std::sort(points.begin(), points.end());
    struct Block {
        double sum, count, lowest, highest;
        double mean() const { return sum / count; }
    };
    std::vector<Block> blocks;
    for (const auto& [k, oktas] : points) {
        blocks.push_back({oktas, 1, k, k});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].mean() < blocks.back().mean()) {
            const Block last = blocks.back();
            blocks.pop_back();
            blocks.back().sum += last.sum;
            blocks.back().count += last.count;
            blocks.back().highest = last.highest;
        }
    }
    std::vector<double> knots;
    for (int i = 0; i <= 24; ++i) {
        const double k = i / 20.0;
        double value = blocks.front().mean();
        if (k >= (blocks.back().lowest + blocks.back().highest) / 2) value = blocks.back().mean();
        for (std::size_t b = 0; b + 1 < blocks.size(); ++b) {
            const double x0 = (blocks[b].lowest + blocks[b].highest) / 2;
            const double x1 = (blocks[b + 1].lowest + blocks[b + 1].highest) / 2;
            if (k >= x0 && k < x1)
                value = blocks[b].mean() + (k - x0) / (x1 - x0) * (blocks[b + 1].mean() - blocks[b].mean());
        }
        knots.push_back(std::round(value * 1000) / 1000);
    }
    return knots;
}

double curveAt(const std::vector<double>& knots, double k) {
    const double at = std::clamp(k * 20, 0.0, double(knots.size() - 1));
    const std::size_t below = std::min(std::size_t(at), knots.size() - 2);
    return knots[below] + (at - double(below)) * (knots[below + 1] - knots[below]);
}

} // namespace

// The figures the README gives come back from the shared data: the observers' oktas (the mean of 9 am and
// 3 pm) against the days' exposures at the same stations, on days that have both; for the published form,
// for the shipped curve (fitted on all four stations), and for the curve fitted on three stations and
// judged on the fourth. The curve fitted on all four is the one shipped.
TEST(CloudOktas, ReproducesTheFiguresOnWhatObserversSaw) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
#if !CLOUDCOVER_TESTS_WITH_LIBZIP
    GTEST_SKIP() << "this build reads no zip archives, and one station comes as one";
#endif
    std::map<std::pair<std::string, std::string>, double> observed; // (location, YYYY-MM-DD) -> oktas
    {
        std::istringstream lines(
            testsupport::readFile(testsupport::utf8Of(shared / "obs/observed-sunshine-cloud.csv")));
        std::string line;
        std::getline(lines, line);
        for (; std::getline(lines, line);) {
            const std::vector<std::string> f = fieldsOf(line);
            if (f.size() == 5 && !f[3].empty() && !f[4].empty())
                observed[{f[1], f[0]}] = (std::stod(f[3]) + std::stod(f[4])) / 2;
        }
    }
    struct Station {
        const char* location;
        const char* number;
        const char* file;
        std::size_t days;
        // The README's figures, rounded as it gives them: r, RMSE, mean error.
        Figures published, shipped, leftOut;
    };
    const Station stations[] = {
        {"PerthAirport",
         "009021",
         "bom/IDCJAC0016_009021_1800_Data.csv",
         2988,
         {0.738, 2.26, 1.51},
         {0.822, 1.42, 0.01},
         {0.819, 1.43, 0.03}},
        {"Brisbane",
         "040913",
         "bom/IDCJAC0016_040913_1800_Data.csv",
         3175,
         {0.809, 2.16, 1.53},
         {0.841, 1.32, -0.02},
         {0.839, 1.33, 0.02}},
        {"Sydney",
         "066062",
         "bom/IDCJAC0016_066062_1800_Data.csv",
         2760,
         {0.806, 2.14, 1.51},
         {0.845, 1.29, 0.06},
         {0.844, 1.30, 0.09}},
        {"WaggaWagga",
         "072150",
         "bom/IDCJAC0016_072150_1800.zip",
         2728,
         {0.765, 2.13, 1.37},
         {0.836, 1.38, -0.05},
         {0.831, 1.40, -0.04}},
    };
    std::map<std::string, std::vector<Point>> points;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>>
        estimates; // published, shipped
    for (const Station& station : stations) {
        const std::string path = testsupport::utf8Of(shared / station.file);
        std::string text;
        if (path.ends_with(".zip")) {
            const platform::ZipArchive archive(path);
            text = archive.read("IDCJAC0016_072150_1800_Data.csv");
        } else {
            text = testsupport::readFile(path);
        }
        const conversion::KnownStation* known = conversion::findShippedStation(station.number);
        ASSERT_NE(known, nullptr);
        const conversion::solar::Site site{known->latitude, known->height.value_or(0)};
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        for (; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::vector<std::string> f = fieldsOf(line);
            if (f.size() < 6 || f[5].empty()) continue;
            const auto found = observed.find({station.location, f[2] + "-" + f[3] + "-" + f[4]});
            if (found == observed.end()) continue;
            const double exposure = std::stod(f[5]);
            const double clearSky =
                conversion::solar::clearSkyExposure(site, std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]));
            points[station.location].push_back({exposure / clearSky, found->second});
            estimates[station.location].first.push_back(conversion::solar::cloudOktas(exposure, clearSky));
            estimates[station.location].second.push_back(
                oktas::cloudOktas(exposure, clearSky, site.latitude));
        }
    }
    std::vector<Point> all;
    for (const auto& [location, stationPoints] : points)
        all.insert(all.end(), stationPoints.begin(), stationPoints.end());
    const std::vector<double> whole = fitCurve(all);
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_NEAR(whole[i], oktas::fittedOktas(double(i) / 20), 1e-9) << "knot " << i;

    for (const Station& station : stations) {
        SCOPED_TRACE(station.location);
        const std::vector<Point>& own = points[station.location];
        ASSERT_EQ(own.size(), station.days);
        std::vector<Point> rest;
        for (const auto& [location, stationPoints] : points)
            if (location != station.location)
                rest.insert(rest.end(), stationPoints.begin(), stationPoints.end());
        const std::vector<double> heldOut = fitCurve(rest);
        std::vector<double> observations, leftOut;
        for (const auto& [k, oktas] : own) {
            observations.push_back(oktas);
            leftOut.push_back(curveAt(heldOut, k));
        }
        for (const auto& [name, values, expected] :
             {std::tuple{"published", &estimates[station.location].first, station.published},
              std::tuple{"shipped", &estimates[station.location].second, station.shipped},
              std::tuple{"left out", &leftOut, station.leftOut}}) {
            SCOPED_TRACE(name);
            const Figures got = figuresOf(*values, observations);
            EXPECT_NEAR(got.r, expected.r, 0.0005);
            EXPECT_NEAR(got.rmse, expected.rmse, 0.005);
            EXPECT_NEAR(got.meanError, expected.meanError, 0.005);
        }
        // The target on a station the fit did not see.
        const Figures got = figuresOf(leftOut, observations);
        EXPECT_LE(got.rmse, 1.5);
        EXPECT_LE(std::abs(got.meanError), 0.4);
    }
}
