#include "conversion/ConversionRun.h"
#include "TestFiles.h"
#include "platform/Exceptions.h"
#include "platform/Formatter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using conversion::RunConversion;
using testsupport::crlfLines;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::string_literals;

namespace {

constexpr const char* kHeader = "Product code,Station,Year,Month,Day,Exposure";
constexpr const char* kCloudHeader = "#cloud,daily,fraction";
constexpr const char* kCombinedHeader = "#solar exposure-cloud cover,daily,fraction,fraction";

class ConversionRunTest : public testing::Test {
protected:
    // Converts the given input with the default output name; both outputs are read back.
    void convert(const std::string& input) {
        writeFile(inputPath(), input);
        ASSERT_TRUE(RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv"));
        m_cloud = readFile(m_dir.file("cloudcover.csv"));
        m_combined = readFile(m_dir.file("Allcloudcover.csv"));
    }
    void convertLines(const std::vector<std::string>& dataLines) {
        std::string input = std::string(kHeader) + "\r\n";
        for (const std::string& line : dataLines)
            input += line + "\r\n";
        convert(input);
    }
    // The run's error message; also checks that nothing was written.
    std::string failure(const std::string& input) {
        writeFile(inputPath(), input);
        std::string message;
        try {
            RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
            message = "(no error)";
        } catch (const platform::Exception& error) {
            message = error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("cloudcover.csv")));
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("Allcloudcover.csv")));
        return message;
    }
    std::string inputPath() const { return m_dir.file("solar.csv"); }

    // One column of the data lines of an output, counted from 0.
    static std::vector<std::string> column(const std::string& output, int index) {
        std::vector<std::string> values;
        std::istringstream lines(output);
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i <= index; ++i)
                std::getline(fields, field, ',');
            values.push_back(field);
        }
        return values;
    }
    static std::vector<std::string> fractionsOf(const std::string& cloud) { return column(cloud, 3); }
    std::vector<std::string> fractions() const { return column(m_cloud, 3); }
    std::vector<std::string> exposures() const { return column(m_combined, 3); }

    TempDir m_dir;
    std::string m_cloud;
    std::string m_combined;
};

// A line for March 2001 with the given day and value column text.
std::string march(int day, const std::string& value) {
    return "X,Y,2001,3," + std::to_string(day) + "," + value;
}

} // namespace

TEST_F(ConversionRunTest, WritesBothFilesBesideTheInput) {
    convert(crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    EXPECT_EQ(m_cloud, crlfLines({kCloudHeader, "1,3,2020,1.000", "2,3,2020,1.000"}));
    EXPECT_EQ(m_combined, crlfLines({kCombinedHeader, "1,3,2020,10.000,1.000", "2,3,2020,20.000,1.000"}));
}

TEST_F(ConversionRunTest, MissingInputWritesNothing) {
    for (const std::string& path : {m_dir.file("missing.csv"), m_dir.path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(RunConversion(path, m_dir.dir(), "cloudcover.csv"));
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("cloudcover.csv")));
    }
}

TEST_F(ConversionRunTest, OutputNameIsUsedAsTyped) {
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    ASSERT_TRUE(RunConversion(inputPath(), m_dir.dir(), "march.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("march.txt")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("Allmarch.txt")));
}

// 20 descending values fill the 20 slots; 41 then takes the first slot below it (40) instead of
// pushing the smallest out; the month's opening value 42 (after a December line) is never offered.
TEST_F(ConversionRunTest, ReferenceIsTheMeanOfFirstComeHighValues) {
    std::vector<std::string> lines{"X,Y,2000,12,31,5", "X,Y,2001,1,1,42"};
    for (int i = 0; i < 20; ++i)
        lines.push_back("X,Y,2001,1," + std::to_string(i + 2) + "," + std::to_string(40 - 2 * i));
    lines.push_back("X,Y,2001,1,22,41");
    convertLines(lines);
    const std::vector<std::string> f = fractions();
    EXPECT_EQ(f[1], "1.000");  // 42 / 21.05, capped
    EXPECT_EQ(f[12], "0.950"); // 20 / 21.05
    EXPECT_EQ(f[21], "0.095"); // 2 / 21.05
}

// A line without a usable value shows -9999 over the reference, which makes the reference visible.
TEST_F(ConversionRunTest, SlotRowsGatherEachCalendarMonthOverTheWholeFile) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        const char* lastFraction;
    };
    const Row rows[] = {
        {"first line joins the starting month",
         {"X,Y,2020,3,1,20", "X,Y,2020,3,2,10", "X,Y,2020,3,3,x,"},
         "-6666.000"},
        {"first line of another month opens it",
         {"X,Y,2020,2,28,20", "X,Y,2020,3,1,10", "X,Y,2020,3,2,5", "X,Y,2020,3,3,x,"},
         "-39996.000"},
        {"years together, opening lines left out",
         {"X,Y,2020,1,1,1", "X,Y,2020,1,2,20", "X,Y,2020,2,1,5", "X,Y,2020,2,2,5", "X,Y,2021,1,1,1",
          "X,Y,2021,1,2,10", "X,Y,2021,1,3,x,"},
         "-6666.000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        convertLines(row.lines);
        EXPECT_EQ(fractions().back(), row.lastFraction);
    }
}

TEST_F(ConversionRunTest, GapDaysReceiveTheirMonthsMean) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> exposures;
    };
    const Row rows[] = {
        {"gap inside a month",
         {march(1, "12.3456"), march(2, ""), march(3, "12.3456")},
         {"12.346", "12.346", "12.346"}},
        {"no delimiter after the day",
         {march(1, "10"), "X,Y,2001,3,2", march(3, "20")},
         {"10.000", "15.000", "20.000"}},
        {"value of 9000 or more",
         {march(1, "10"), march(2, "9000"), march(3, "20"), march(4, "123456")},
         {"10.000", "15.000", "20.000", "15.000"}},
        {"columns after the value stay out of the way",
         {march(1, "10"), march(2, "9500,Z")},
         {"10.000", "10.000"}},
        {"month without a valid day waits for the next",
         {march(1, "10"), "X,Y,2001,4,1,", "X,Y,2001,4,2,", "X,Y,2001,5,1,30"},
         {"10.000", "30.000", "30.000", "30.000"}},
        {"consecutive years of one month are one run",
         {"X,Y,2020,12,30,10", "X,Y,2020,12,31,", "X,Y,2021,12,1,20"},
         {"10.000", "15.000", "20.000"}},
        {"last month fills its own gaps",
         {march(1, "10"), "X,Y,2001,4,1,7", "X,Y,2001,4,2,"},
         {"10.000", "7.000", "7.000"}},
        {"no later valid day leaves the gap unfilled",
         {march(1, "10"), "X,Y,2001,4,1,", "X,Y,2001,4,2,"},
         {"10.000", "9999.000", "9999.000"}},
        {"a line without a value is not counted",
         {march(1, "10"), march(2, "x,"), march(3, ""), march(4, "20")},
         {"10.000", "-9999.000", "15.000", "20.000"}},
        {"nor as the opening line of a month",
         {march(1, "10"), "X,Y,2001,4,1,,", "X,Y,2001,4,2,", "X,Y,2001,4,3,8"},
         {"10.000", "-9999.000", "8.000", "8.000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        convertLines(row.lines);
        EXPECT_EQ(exposures(), row.exposures);
    }
}

TEST_F(ConversionRunTest, ManyGapsWaitForOneValidDay) {
    std::vector<std::string> lines{march(1, "4")};
    for (int day = 1; day <= 30; ++day)
        lines.push_back("X,Y,2001,4," + std::to_string(day) + ",");
    for (int day = 1; day <= 31; ++day)
        lines.push_back("X,Y,2001,5," + std::to_string(day) + ",");
    lines.push_back("X,Y,2001,6,1,6");
    convertLines(lines);
    const std::vector<std::string> e = exposures();
    ASSERT_EQ(e.size(), 63u);
    for (std::size_t i = 1; i < e.size(); ++i)
        EXPECT_EQ(e[i], "6.000") << "line " << i + 2;
}

TEST_F(ConversionRunTest, MonthWithoutReferenceGivesSpecialFractions) {
    // Month 0 never gets a reference; in month 4 the only valid day opens the month, so its row stays empty.
    convertLines({"X,Y,2001,0,1,5", "X,Y,2001,0,2,0", "X,Y,2001,0,3,x,", "X,Y,2001,4,1,3", "X,Y,2001,4,2,0"});
    EXPECT_EQ(fractions(), (std::vector<std::string>{"1.000", "-NAN", "-INF", "1.000", "-NAN"}));
}

TEST_F(ConversionRunTest, DateColumnsThatAreNotNumbersKeepThePreviousDate) {
    convertLines({"X,Y,2020,3,1,10", "X,Y,2020,3,,20", "X,Y,,,,", "X,Y,2020,3,4,5"});
    EXPECT_EQ(column(m_combined, 0), (std::vector<std::string>{"1", "1", "1", "4"}));
    // The second pass reads the first data line after the last one of the first pass; dates too large
    // for a day or a year of the calendar are carried all the same.
    convertLines({"X,Y,2020,3,,10", "X,Y,2020,3,2,20", "X,Y,99999,3,300,30", "X,Y,,3,,40"});
    EXPECT_EQ(column(m_combined, 0), (std::vector<std::string>{"300", "2", "300", "300"}));
    EXPECT_EQ(column(m_combined, 2), (std::vector<std::string>{"2020", "2020", "99999", "99999"}));
    // An empty line keeps the date too and has no value.
    convert(crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20", ""}));
    EXPECT_EQ(m_combined, crlfLines({kCombinedHeader, "1,3,2020,10.000,1.000", "2,3,2020,20.000,1.000",
                                     "2,3,2020,-9999.000,-9999.000"}));
}

TEST_F(ConversionRunTest, EncodingAndLineEndsFollowTheInput) {
    struct Row {
        const char* name;
        std::string input;
        std::string cloud;
    };
    const std::string cloudText = crlfLines({kCloudHeader, "1,3,2020,1.000", "2,3,2020,1.000"});
    const Row rows[] = {
        {"LF ends", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n", cloudText},
        {"CR ends, no final break", "h\rX,Y,2020,3,1,10\rX,Y,2020,3,2,20", cloudText},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n",
         "\xEF\xBB\xBF" + cloudText},
        {"UTF-16 LE",
         "\xFF\xFEh\0\n\0"
         "X\0,\0Y\0,\0002\0000\0002\0000\0,\0003\0,\0001\0,\0001\0000\0\n\0"
         "X\0,\0Y\0,\0002\0000\0002\0000\0,\0003\0,\0002\0,\0002\0000\0"s,
         [&] {
             std::string wide = "\xFF\xFE";
             for (char c : cloudText)
                 wide += std::string{c, '\0'};
             return wide;
         }()},
    };
    const std::string combined =
        crlfLines({kCombinedHeader, "1,3,2020,10.000,1.000", "2,3,2020,20.000,1.000"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        convert(row.input);
        EXPECT_EQ(m_cloud, row.cloud);
        EXPECT_EQ(m_combined, combined); // always plain text without a mark
    }
}

TEST_F(ConversionRunTest, FailuresNameTheCauseAndWriteNothing) {
    struct Row {
        const char* name;
        std::string input;
        const char* message;
    };
    const Row rows[] = {
        {"empty file", "", "List index out of bounds (2).  TStringList is empty"},
        {"header only", "h\r\n", "List index out of bounds (2).  TStringList range is 0..0"},
        {"header and one line", crlfLines({kHeader, "X,Y,2020,3,1,10"}),
         "List index out of bounds (2).  TStringList range is 0..1"},
        {"month above 12",
         crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20", "X,Y,2020,3,3,20", "X,Y,2020,13,4,1"}),
         "Invalid month 13 in line 5"},
        {"year with a decimal", crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020.0,3,2,20"}),
         "'2020.0' is not a valid integer value"},
        {"value with two dots", crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,1.2.3"}),
         "'1.2.3' is not a valid floating point value"},
        {"undecodable UTF-8", "\xEF\xBB\xBFh\r\nX,Y,2020,3,1,1\xFF\r\nX,Y,2020,3,2,2\r\n",
         "No mapping for the Unicode character exists in the target multi-byte code page"},
        {"no line with a value",
         crlfLines({kHeader, "X,Y,2020,3,1,", "X,Y,2020,3,2,x,", "X,Y,2020,3,3,9000"}),
         "The file has no day with a solar exposure value"},
        {"only lines that are no records", crlfLines({kHeader, "a", "b", ""}),
         "The file has no day with a solar exposure value"},
        // Errors in lines come first, in the order of the lines.
        {"no value, and a month above 12 later",
         crlfLines({kHeader, "X,Y,2020,3,1,", "X,Y,2020,3,2,", "X,Y,2020,13,3,"}),
         "Invalid month 13 in line 4"},
        {"no value, and a bad number later",
         crlfLines({kHeader, "X,Y,2020,3,1,", "X,Y,2020,3,2,", "X,Y,2020,3,3,1.2.3"}),
         "'1.2.3' is not a valid floating point value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.input), row.message);
    }
}

// Other downloads of the Bureau have the same columns, and our outputs have numbers where a date is read;
// both are named for what they are instead of converting or failing on a number.
TEST_F(ConversionRunTest, RefusesWhatIsNotDailySolarExposure) {
    const std::string bureauHeader = "Product code,Bureau of Meteorology station number,Year,Month,Day,";
    struct Row {
        const char* name;
        std::string input;
        const char* message;
        long long lineNumber;
    };
    const Row rows[] = {
        {"daily rainfall",
         crlfLines({bureauHeader + "Rainfall amount (millimetres),Period,Quality",
                    "IDCJAC0009,009021,1990,01,01,12.4,1,Y", "IDCJAC0009,009021,1990,01,02,0.0,1,Y"}),
         "This is the Bureau's product IDCJAC0009 (daily rainfall), not daily solar exposure (IDCJAC0016)",
         2},
        {"maximum temperature",
         crlfLines({bureauHeader + "Maximum temperature (Degree C),Days,Quality",
                    "IDCJAC0010,009021,1990,01,01,31.2,1,Y", "IDCJAC0010,009021,1990,01,02,29.8,1,Y"}),
         "This is the Bureau's product IDCJAC0010 (daily maximum temperature), not daily solar exposure "
         "(IDCJAC0016)",
         2},
        {"minimum temperature after solar lines",
         crlfLines({bureauHeader + "Exposure", "IDCJAC0016,009021,1990,01,01,31.2",
                    "IDCJAC0016,009021,1990,01,02,29.8", "IDCJAC0011;009021;1990;01;03;18.1"}),
         "This is the Bureau's product IDCJAC0011 (daily minimum temperature), not daily solar exposure "
         "(IDCJAC0016)",
         4},
        {"a product without a name here",
         crlfLines(
             {bureauHeader + "Exposure", "IDCJAC0016,009021,1990,01,01,31.2", "IDCKMS0042,1,1990,1,2,3"}),
         "This is the Bureau's product IDCKMS0042, not daily solar exposure (IDCJAC0016)", 3},
        {"a cloud cover file", crlfLines({kCloudHeader, "1,3,2020,1.000", "2,3,2020,0.500"}),
         "This is a cloud cover file written by this program, not a daily solar exposure file", 0},
        {"a combined file", crlfLines({kCombinedHeader, "1,3,2020,10.000,1.000", "2,3,2020,20.000,1.000"}),
         "This is a combined exposure and cloud cover file written by this program, not a daily solar "
         "exposure "
         "file",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failure(row.input), row.message);
        try {
            RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.lineNumber(), row.lineNumber);
        }
    }
    // Codes that are not the Bureau's, or not in the first field, are data like any other text.
    convertLines({"IDCJAC00160,Y,2020,3,1,10", "X,IDCJAC0009,2020,3,2,20", "IDCjac0009,Y,2020,3,3,20"});
    EXPECT_EQ(fractions(), (std::vector<std::string>{"1.000", "1.000", "1.000"}));
}

// An error caused by a line carries its number as an editor counts it; the third line is read first,
// as it names the starting month.
TEST_F(ConversionRunTest, ErrorsFromALineCarryItsNumber) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        long long lineNumber;
    };
    const Row rows[] = {
        {"a bad year", {"X,Y,2020,3,1,10", "X,Y,2020,3,2,20", "X,Y,2020.0,3,3,20"}, 4},
        {"a bad value", {"X,Y,2020,3,1,10", "X,Y,2020,3,2,1.2.3", "X,Y,2020,3,3,20"}, 3},
        {"the third line before the second",
         {"X,Y,2020,3,1,10", "X,Y,2020.0,3,2,20", "X,Y,2020,3,3,1.2.3"},
         3},
        {"a month above 12", {"X,Y,2020,3,1,10", "X,Y,2020,3,2,20", "X,Y,2020,3,3,20", "X,Y,2020,14,4,1"}, 5},
        {"a month too large to read", {"X,Y,2020,3,1,10", "X,Y,2020,99999999999,2,20"}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string input = std::string(kHeader) + "\r\n";
        for (const std::string& line : row.lines)
            input += line + "\r\n";
        writeFile(inputPath(), input);
        try {
            RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.lineNumber(), row.lineNumber) << error.what();
        }
    }
    // Errors of the file as a whole name no line.
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,"}));
    try {
        RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(error.lineNumber(), 0);
    }
}

// The results a caller receives are the days and months as the files show them.
TEST_F(ConversionRunTest, ResultsDescribeEveryDayAndMonth) {
    writeFile(inputPath(),
              crlfLines({kHeader, "X,Y,2001,3,1,10.0001", "X,Y,2001,3,2,", "X,Y,2001,3,3,10.0002",
                         "X,Y,2001,3,4,x,", "X,Y,2001,4,1,", "X,Y,2001,4,2,9500"}));
    conversion::RunResults results;
    ASSERT_TRUE(RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv", &results));
    using conversion::DayKind;
    struct Day {
        std::int32_t day, month;
        float exposure;
        DayKind kind;
        bool capped;
    };
    // The gap takes the mean as its three-decimal text reads: 10.000, not 10.00015.
    const Day days[] = {
        {1, 3, 10.0001f, DayKind::Observed, true}, {2, 3, 10.0f, DayKind::Filled, true},
        {3, 3, 10.0002f, DayKind::Observed, true}, {4, 3, -9999.0f, DayKind::NoValue, false},
        {1, 4, 9999.0f, DayKind::Unfilled, true},  {2, 4, 9500.0f, DayKind::Unfilled, true},
    };
    ASSERT_EQ(results.days.size(), std::size(days));
    const std::vector<std::string> fractionTexts = fractionsOf(readFile(m_dir.file("cloudcover.csv")));
    for (std::size_t i = 0; i < std::size(days); ++i) {
        SCOPED_TRACE("day " + std::to_string(i + 1));
        const conversion::DayResult& got = results.days[i];
        EXPECT_EQ(got.day, days[i].day);
        EXPECT_EQ(got.month, days[i].month);
        EXPECT_EQ(got.year, 2001);
        EXPECT_EQ(got.exposure, days[i].exposure);
        EXPECT_EQ(got.kind, days[i].kind);
        EXPECT_EQ(got.capped, days[i].capped);
        EXPECT_EQ(platform::formatText("%0.3f", {got.fraction}), fractionTexts[i]);
    }
    // The first line joins the starting month (named by the third), so both March values were offered
    // to its row, the second taking the first one's slot; April had no valid day, and its reference of
    // 0 caps both its gaps.
    EXPECT_EQ(results.months[3].validDays, 2);
    EXPECT_FLOAT_EQ(results.months[3].reference, 10.0002f / 20);
    EXPECT_EQ(results.months[4].validDays, 0);
    EXPECT_EQ(results.months[4].reference, 0.0f);
    EXPECT_EQ(results.months[3].filledSlots, 1);
    EXPECT_EQ(results.months[4].filledSlots, 0);
    EXPECT_EQ(results.months[3].days, 4);
    EXPECT_EQ(results.months[4].days, 2);
    EXPECT_EQ(results.months[4].capped, 2);

    // Without the days the months are the same.
    conversion::RunResults monthsOnly;
    monthsOnly.keepDays = false;
    ASSERT_TRUE(RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv", &monthsOnly));
    EXPECT_TRUE(monthsOnly.days.empty());
    for (std::size_t month = 0; month < 13; ++month) {
        EXPECT_EQ(monthsOnly.months[month].capped, results.months[month].capped);
        EXPECT_EQ(monthsOnly.months[month].filledSlots, results.months[month].filledSlots);
    }
}

TEST_F(ConversionRunTest, NeverOverwritesTheInput) {
    const std::string input = crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"});
    for (const char* name : {"cloudcover.csv", "Allcloudcover.csv"}) {
        SCOPED_TRACE(name);
        writeFile(m_dir.file(name), input);
        try {
            RunConversion(m_dir.file(name), m_dir.dir(), name[0] == 'A' ? "cloudcover.csv" : name);
            ADD_FAILURE() << "no error";
        } catch (const platform::FileCreateError& error) {
            EXPECT_EQ(error.what(), "Cannot create file \"" + m_dir.file(name) + "\". It is the input file");
        }
        EXPECT_EQ(readFile(m_dir.file(name)), input);
        std::filesystem::remove(m_dir.file(name));
    }
}

TEST_F(ConversionRunTest, AFailingCombinedFileKeepsTheEarlierCloudCoverFile) {
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    writeFile(m_dir.file("cloudcover.csv"), "earlier");
    std::filesystem::create_directory(m_dir.file("Allcloudcover.csv"));
    try {
        RunConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
        ADD_FAILURE() << "no error";
    } catch (const platform::FileCreateError& error) {
        EXPECT_EQ(error.what(),
                  "Cannot create file \"" + m_dir.file("Allcloudcover.csv") + "\". Is a directory");
    }
    EXPECT_EQ(readFile(m_dir.file("cloudcover.csv")), "earlier");
}
