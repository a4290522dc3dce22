#include "TestFiles.h"
#include "conversion/ConversionRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

} // namespace

// Every real station file converts, and both outputs keep the input's days line for line.
TEST(RealData, EveryStationFileConvertsLineForLine) {
    const std::filesystem::path dataDir = testsupport::sharedDataDir();
    if (dataDir.empty() || !std::filesystem::is_directory(dataDir / "bom")) GTEST_SKIP() << "no shared data";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir / "bom")) {
        if (entry.path().extension() != ".csv") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        testsupport::TempDir dir;
        const std::string input = dir.file("station.csv");
        std::filesystem::copy_file(entry.path(), input);
        ASSERT_TRUE(conversion::RunConversion(input, dir.dir(), "cloudcover.csv"));

        const std::vector<std::string> in = splitLines(testsupport::readFile(input));
        const std::vector<std::string> cloud = splitLines(testsupport::readFile(dir.file("cloudcover.csv")));
        const std::vector<std::string> combined =
            splitLines(testsupport::readFile(dir.file("Allcloudcover.csv")));
        ASSERT_EQ(cloud.size(), in.size());
        ASSERT_EQ(combined.size(), in.size());
        EXPECT_EQ(cloud[0], "#cloud,daily,fraction");
        EXPECT_EQ(combined[0], "#solar exposure-cloud cover,daily,fraction,fraction");
        for (std::size_t i = 1; i < in.size(); ++i) {
            const std::vector<std::string> source = splitFields(in[i]);
            const std::vector<std::string> c = splitFields(cloud[i]);
            const std::vector<std::string> a = splitFields(combined[i]);
            ASSERT_EQ(c.size(), 4u) << cloud[i];
            ASSERT_EQ(a.size(), 5u) << combined[i];
            // Day, month and year as numbers, in that order, equal to the input's year, month and day.
            ASSERT_GE(source.size(), 5u) << in[i];
            EXPECT_EQ(std::stoi(c[0]), std::stoi(source[4])) << in[i];
            EXPECT_EQ(std::stoi(c[1]), std::stoi(source[3])) << in[i];
            EXPECT_EQ(std::stoi(c[2]), std::stoi(source[2])) << in[i];
            EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 3),
                      std::vector<std::string>(c.begin(), c.begin() + 3));
            EXPECT_EQ(a[4], c[3]);
            const double fraction = std::stod(c[3]);
            EXPECT_LE(fraction, 1.0) << cloud[i];
            EXPECT_GT(fraction, 0.0) << cloud[i];
        }
    }
    EXPECT_GT(files, 0);
}
