#include "Converter.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using testsupport::TempDir;

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

Result run(const std::vector<std::string>& arguments, bool progress = false) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::runConverter(arguments, out, err, progress);
    return {code, out.str(), err.str()};
}

const std::string kInput = testsupport::crlfLines({"h", "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"});

} // namespace

TEST(Converter, WritesBothFilesBesideEachInput) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "a");
    std::filesystem::create_directory(dir.path() / "b");
    testsupport::writeFile(dir.file("a/one.csv"), kInput);
    testsupport::writeFile(dir.file("b/two.csv"), kInput);
    const Result result = run({"--name", "march.csv", dir.file("a/one.csv"), dir.file("b/two.csv")});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    for (const char* path : {"a/march.csv", "a/Allmarch.csv", "b/march.csv", "b/Allmarch.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(path))) << path;
    EXPECT_EQ(testsupport::readFile(dir.file("b/march.csv")),
              testsupport::crlfLines({"#cloud,daily,fraction", "1,3,2020,1.000", "2,3,2020,1.000"}));
}

TEST(Converter, EachFailureIsOneLineNamingTheInput) {
    TempDir dir;
    testsupport::writeFile(dir.file("good.csv"), kInput);
    testsupport::writeFile(dir.file("short.csv"), "h\r\nX,Y,2020,3,1,10\r\n");
    const std::string missing = dir.file("missing.csv");
    const Result result = run({missing, dir.file("short.csv"), dir.file("good.csv")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, missing + ": The solar data file was not found,Attention!\n" +
                              dir.file("short.csv") +
                              ": List index out of bounds (2).  TStringList range is 0..1\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("cloudcover.csv"))); // the good one still converted
}

TEST(Converter, UsageErrorsAndInformation) {
    struct Row {
        std::vector<std::string> arguments;
        int code;
        const char* outStart;
        const char* errStart;
    };
    const Row rows[] = {
        {{}, 2, "", "cloudcover-convert: no input file given"},
        {{"--bogus", "x.csv"}, 2, "", "cloudcover-convert: unknown option '--bogus'"},
        {{"x.csv", "--name"}, 2, "", "cloudcover-convert: option '--name' needs a value"},
        {{"--name=", "x.csv"}, 2, "", "cloudcover-convert: the output name is empty"},
        {{"--help"}, 0, "Usage: cloudcover-convert [--name NAME] INPUT...", ""},
        {{"--version"}, 0, "cloudcover-convert ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Result result = run(row.arguments);
        EXPECT_EQ(result.code, row.code);
        EXPECT_TRUE(result.out.starts_with(row.outStart)) << result.out;
        EXPECT_TRUE(result.err.starts_with(row.errStart)) << result.err;
    }
}

TEST(Converter, ProgressOnlyForSeveralInputs) {
    TempDir dir;
    testsupport::writeFile(dir.file("one.csv"), kInput);
    EXPECT_EQ(run({dir.file("one.csv")}, true).err, "");
    const Result several = run({dir.file("one.csv"), dir.file("one.csv")}, true);
    EXPECT_NE(several.err.find("[2/2] " + dir.file("one.csv")), std::string::npos);
}
