#include "conversion/CloudOktas.h"
#include "TestFiles.h"

#include "conversion/SolarRadiation.h"
#include "conversion/StationTable.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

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

} // namespace

// The figures the README gives for the curve (fitted on all four stations) and for the published form
// come back from the shared data: the observers' oktas, the mean of 9 am and 3 pm, against the days'
// exposures at the same stations, on days that have both.
TEST(CloudOktas, ReproducesTheFiguresOnWhatObserversSaw) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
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
        Figures published, curve;
        std::size_t days;
    };
    // The README's figures, rounded as it gives them.
    const Station stations[] = {
        {"PerthAirport",
         "009021",
         "bom/IDCJAC0016_009021_1800_Data.csv",
         {0.738, 2.26, 1.51},
         {0.822, 1.42, 0.01},
         2988},
        {"Brisbane",
         "040913",
         "bom/IDCJAC0016_040913_1800_Data.csv",
         {0.809, 2.16, 1.53},
         {0.841, 1.32, -0.02},
         3175},
        {"Sydney",
         "066062",
         "bom/IDCJAC0016_066062_1800_Data.csv",
         {0.806, 2.14, 1.51},
         {0.845, 1.29, 0.06},
         2760},
        {"WaggaWagga",
         "072150",
         "bom/IDCJAC0016_072150_1800.zip",
         {0.765, 2.13, 1.37},
         {0.836, 1.38, -0.05},
         2728},
    };
    for (const Station& station : stations) {
        SCOPED_TRACE(station.location);
        const std::string path = testsupport::utf8Of(shared / station.file);
        std::string text;
        if (path.ends_with(".zip")) {
            const platform::ZipArchive archive(path);
            text = archive.read("IDCJAC0016_072150_1800_Data.csv");
        } else {
            text = testsupport::readFile(path);
        }
        const conversion::KnownStation* known = conversion::StationTable::shipped().find(station.number);
        ASSERT_NE(known, nullptr);
        const conversion::solar::Site site{known->latitude, known->height.value_or(0)};
        std::vector<double> published, curve, observations;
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
            published.push_back(conversion::solar::cloudOktas(exposure, clearSky));
            curve.push_back(oktas::cloudOktas(exposure, clearSky, site.latitude));
            observations.push_back(found->second);
        }
        EXPECT_EQ(observations.size(), station.days);
        for (const auto& [name, estimates, expected] :
             {std::tuple{"published", &published, station.published},
              std::tuple{"curve", &curve, station.curve}}) {
            SCOPED_TRACE(name);
            const Figures got = figuresOf(*estimates, observations);
            EXPECT_NEAR(got.r, expected.r, 0.0005);
            EXPECT_NEAR(got.rmse, expected.rmse, 0.005);
            EXPECT_NEAR(got.meanError, expected.meanError, 0.005);
        }
    }
}
