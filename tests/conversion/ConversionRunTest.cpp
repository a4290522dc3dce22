// runConversion: the layout of both files, gaps and references, hostile files and file-system faults,
// the bytes recorded as digests from earlier engines, and the shared stations' real data.
#include "Errors.h"
#include "FolderEntries.h"
#include "Lines.h"
#include "Portability.h"
#include "SampleGenerator.h"
#include "Sha256.h"
#include "TestFiles.h"
#include "Utf16.h"
#include "conversion/Conversion.h"
#include "conversion/Formatter.h"
#include "conversion/LineReader.h"
#include "conversion/RunSummary.h"
#include "platform/Exceptions.h"
#include "platform/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using conversion::runConversion;
using testsupport::crlfLines;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::string_literals;

namespace {

// Used as a plain first line: other tests put "h" in its place and convert just as well, so the
// column titles are not needed for a conversion. A first line that equals one of the two output
// headers below is refused.
constexpr const char* kHeader = "Product code,Station,Year,Month,Day,Exposure";
// Serves twice: as the expected first line of the cloud cover file and, in the refusal test, as
// input that must be recognised as the program's own output.
constexpr const char* kCloudHeader = "#cloud,daily,fraction";
constexpr const char* kCombinedHeader = "#solar exposure-cloud cover,daily,fraction,fraction";

class ConversionRun : public testing::Test {
protected:
    // Converts the given input with the default output name; both outputs are read back.
    void convert(const std::string& input) {
        writeFile(inputPath(), input);
        runConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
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
            runConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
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
        // The index must lie within the columns of the output. Reading past the last field leaves
        // the string as it was, so for a row "1,3" index 3 would give "3" again rather than an
        // empty text.
        std::vector<std::string> values;
        std::istringstream lines(output);
        std::string line;
        std::getline(lines, line); // header
        while (std::getline(lines, line)) {
            // Reading splits at LF alone, while the outputs end their lines in CR LF. Without this
            // the last column would carry a CR and never equal the expected text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream fields(line);
            std::string field;
            // Each read overwrites the one before, so after index + 1 reads the wanted field is
            // left: index 3 on "1,3,2020,0.950" passes "1", "3" and "2020" and ends with "0.950".
            for (int i = 0; i <= index; ++i)
                std::getline(fields, field, ',');
            values.push_back(field);
        }
        return values;
    }
    // Takes the text as an argument for tests that call RunConversion themselves and so leave
    // m_cloud empty; fractions() is the same column for tests that go through convert().
    static std::vector<std::string> fractionsOf(const std::string& cloud) { return column(cloud, 3); }
    std::vector<std::string> fractions() const { return column(m_cloud, 3); }
    // In the combined file the exposure stands in the fourth column, where the cloud cover file
    // has the fraction; the fraction follows as the fifth. The same index 3 therefore means
    // different things for the two files.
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

TEST_F(ConversionRun, WritesBothFilesBesideTheInput) {
    // The first line joins March, the month that the third line of the file names. 10 takes a
    // slot, 20 then takes that slot over, and the reference is 20 / 20 slots = 1. Both 10 / 1 and
    // 20 / 1 exceed the limit, so both fractions are capped at 1.000.
    convert(crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    EXPECT_EQ(m_cloud, crlfLines({kCloudHeader, "1,3,2020,1.000", "2,3,2020,1.000"}));
    EXPECT_EQ(m_combined, crlfLines({kCombinedHeader, "1,3,2020,10.000,1.000", "2,3,2020,20.000,1.000"}));
}

TEST_F(ConversionRun, MissingInputWritesNothing) {
    for (const std::string& path : {m_dir.file("missing.csv"), m_dir.path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(testsupport::messageOf<conversion::MissingInputError>(
                      [&] { runConversion(path, m_dir.dir(), "cloudcover.csv"); }),
                  path == m_dir.file("missing.csv") ? "No such file" : "Is a directory");
        EXPECT_FALSE(std::filesystem::exists(m_dir.file("cloudcover.csv")));
    }
}

TEST_F(ConversionRun, OutputNameIsUsedAsTyped) {
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    runConversion(inputPath(), m_dir.dir(), "march.txt");
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("march.txt")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("Allmarch.txt")));
}

// 20 descending values fill the 20 slots; 41 then takes the first slot below it (40) instead of
// pushing the smallest out; the month's opening value 42 (after a December line) is never offered.
TEST_F(ConversionRun, ReferenceIsTheMeanOfFirstComeHighValues) {
    // The December line makes 42 the opening value of January. It stands at index 1, so the
    // descending values that follow start at index 2 and the late 41 is at index 22.
    std::vector<std::string> lines{"X,Y,2000,12,31,5", "X,Y,2001,1,1,42"};
    // The values run 40, 38 and so on down to 2, which sum to 420. When 41 replaces 40 the sum is
    // 421 and the mean 421 / 20 = 21.05. Had 41 pushed out the 2 instead, the mean would be 459 /
    // 20 = 22.95 and the value 20 would give 0.871 rather than 0.950.
    for (int i = 0; i < 20; ++i)
        lines.push_back("X,Y,2001,1," + std::to_string(i + 2) + "," + std::to_string(40 - 2 * i));
    lines.push_back("X,Y,2001,1,22,41");
    convertLines(lines);
    // The indices checked are an offset of 2 on the loop counter: f[12] belongs to counter 10 with
    // value 40 - 20 = 20, and f[21] to counter 19 with value 2.
    const std::vector<std::string> f = fractions();
    EXPECT_EQ(f[1], "1.000");  // 42 / 21.05, capped
    EXPECT_EQ(f[12], "0.950"); // 20 / 21.05
    EXPECT_EQ(f[21], "0.095"); // 2 / 21.05
}

// A line without a usable value shows -9999 over the reference, which makes the reference visible.
TEST_F(ConversionRun, SlotRowsGatherEachCalendarMonthOverTheWholeFile) {
    // The last line of each case has text but no number before its final delimiter, so its
    // exposure is -9999 and its fraction is -9999 divided by the month's reference. Dividing -9999
    // by the expected fraction gives the reference back.
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        const char* lastFraction;
    };
    // The sum is divided by 20 however few slots are filled. In the first case 20 and 10 give 30 /
    // 20 = 1.5, and -9999 / 1.5 = -6666. In the second the 10 opens March and is not offered, so 5
    // / 20 = 0.25 and -9999 / 0.25 = -39996. In the third 20 from 2020 and 10 from 2021 share
    // January's row and give 1.5 again.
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
        // Each case runs in the same folder and replaces the files of the case before, so no state
        // from an earlier case can reach the reference of the next.
        convertLines(row.lines);
        EXPECT_EQ(fractions().back(), row.lastFraction);
    }
}

TEST_F(ConversionRun, GapDaysReceiveTheirMonthsMean) {
    // The expected exposures are those of the combined file, one for each data line. A gap that
    // was filled shows the mean, a gap nothing filled shows 9999.000, and a line without a usable
    // value shows -9999.000.
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> exposures;
    };
    // Two kinds of line must stay apart. A gap has nothing after the day, or a value of 9000 or
    // more, and takes a mean. A line such as "x," or ",," has a delimiter behind a text that is no
    // number; it is neither filled nor counted, so 10, "x,", gap, 20 fills the gap with (10 + 20)
    // / 2 = 15. Gaps of a month without valid days wait and take the mean of the next month that
    // has one.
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
    // The whole list is compared, so a case also proves that the observed days around a gap pass
    // through unchanged and that no row is added or lost.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        convertLines(row.lines);
        EXPECT_EQ(exposures(), row.exposures);
    }
}

TEST_F(ConversionRun, ManyGapsWaitForOneValidDay) {
    // March has a valid day, but its mean must not leak forward: the gaps of April and May wait
    // for June, not for the month behind them.
    std::vector<std::string> lines{march(1, "4")};
    for (int day = 1; day <= 30; ++day)
        lines.push_back("X,Y,2001,4," + std::to_string(day) + ",");
    for (int day = 1; day <= 31; ++day)
        lines.push_back("X,Y,2001,5," + std::to_string(day) + ",");
    // The one valid day fills 30 + 31 = 61 waiting gaps over two month changes, which checks that
    // waiting gaps are kept across months and not dropped or filled at the first change.
    lines.push_back("X,Y,2001,6,1,6");
    convertLines(lines);
    const std::vector<std::string> e = exposures();
    // 1 line of March, 30 of April, 31 of May and 1 of June make 63. The size is asserted before
    // the loop so that a lost row stops the test here.
    ASSERT_EQ(e.size(), 63u);
    // Starts at 1 because row 0 is March's own 4.000. The message adds 2 to give the line number
    // in the file, counting the header and starting at 1.
    for (std::size_t i = 1; i < e.size(); ++i)
        EXPECT_EQ(e[i], "6.000") << "line " << i + 2;
}

TEST_F(ConversionRun, MonthWithoutReferenceGivesSpecialFractions) {
    // Month 0 never gets a reference; in month 4 the only valid day opens the month, so its row stays empty.
    convertLines({"X,Y,2001,0,1,5", "X,Y,2001,0,2,0", "X,Y,2001,0,3,x,", "X,Y,2001,4,1,3", "X,Y,2001,4,2,0"});
    // With a reference of 0 the division decides the text: 5 / 0 is infinite and capped to 1.000,
    // 0 / 0 is written as -NAN, and the -9999 of a line without a value gives -INF, which lies
    // below the cap. April repeats the first two because its only positive value is the opening
    // one.
    EXPECT_EQ(fractions(), (std::vector<std::string>{"1.000", "-NAN", "-INF", "1.000", "-NAN"}));
}

TEST_F(ConversionRun, DateColumnsThatAreNotNumbersKeepThePreviousDate) {
    // Year, month and day are each carried over separately. The second line leaves out the day
    // alone, the third leaves out the whole date, and both keep day 1; the fourth states day 4 and
    // ends the carrying.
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

TEST_F(ConversionRun, EncodingAndLineEndsFollowTheInput) {
    // Only the expected cloud cover file is listed for each case, since it alone changes with the
    // input's encoding. Line ends do not follow the input: LF and CR files also produce CR LF.
    struct Row {
        const char* name;
        std::string input;
        std::string cloud;
    };
    const std::string cloudText = crlfLines({kCloudHeader, "1,3,2020,1.000", "2,3,2020,1.000"});
    // In the UTF-16 text an octal escape takes at most three digits, so "\0002" is a NUL followed
    // by the character '2'. The s suffix keeps the whole literal; without it the string would end
    // at the first NUL. Neither that text nor the CR case ends in a break, yet the outputs do.
    const Row rows[] = {
        {"LF ends", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n", cloudText},
        {"CR ends, no final break", "h\rX,Y,2020,3,1,10\rX,Y,2020,3,2,20", cloudText},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n",
         "\xEF\xBB\xBF" + cloudText},
        {"UTF-16 LE",
         "\xFF\xFEh\0\n\0"
         "X\0,\0Y\0,\0002\0000\0002\0000\0,\0003\0,\0001\0,\0001\0000\0\n\0"
         "X\0,\0Y\0,\0002\0000\0002\0000\0,\0003\0,\0002\0,\0002\0000\0"s,
         testsupport::utf16Text(cloudText, false)},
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

TEST_F(ConversionRun, FailuresNameTheCauseAndWriteNothing) {
    struct Row {
        const char* name;
        std::string input;
        const char* message;
    };
    // The index 2 in the first messages is the third line of the file, which is read first because
    // it names the starting month. A header and one data line are 2 lines with the range 0..1, so
    // that read fails. With three lines the run gets further and reports bad numbers, bad months
    // or the lack of values instead.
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
        // Every case here must fail, which is what lets failure() check in a shared folder that
        // neither output exists. A case that converts belongs in another test or behind this loop.
        EXPECT_EQ(failure(row.input), row.message);
    }
}

// Other downloads of the Bureau have the same columns, and our outputs have numbers where a date is read;
// both are named for what they are instead of converting or failing on a number.
TEST_F(ConversionRun, RefusesWhatIsNotDailySolarExposure) {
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
            runConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
        } catch (const platform::Exception& error) {
            EXPECT_EQ(conversion::inputLineOf(error), row.lineNumber);
        }
    }
    // Codes that are not the Bureau's, or not in the first field, are data like any other text.
    convertLines({"IDCJAC00160,Y,2020,3,1,10", "X,IDCJAC0009,2020,3,2,20", "IDCjac0009,Y,2020,3,3,20"});
    EXPECT_EQ(fractions(), (std::vector<std::string>{"1.000", "1.000", "1.000"}));
}

// An error caused by a line carries its number as an editor counts it; the third line is read first,
// as it names the starting month.
TEST_F(ConversionRun, ErrorsFromALineCarryItsNumber) {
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
            runConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(conversion::inputLineOf(error), row.lineNumber) << error.what();
        }
    }
    // Errors of the file as a whole name no line.
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,"}));
    try {
        runConversion(inputPath(), m_dir.dir(), "cloudcover.csv");
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(conversion::inputLineOf(error), 0);
    }
}

// The results a caller receives are the days and months as the files show them.
TEST_F(ConversionRun, ResultsDescribeEveryDayAndMonth) {
    writeFile(inputPath(),
              crlfLines({kHeader, "X,Y,2001,3,1,10.0001", "X,Y,2001,3,2,", "X,Y,2001,3,3,10.0002",
                         "X,Y,2001,3,4,x,", "X,Y,2001,4,1,", "X,Y,2001,4,2,9500"}));
    conversion::RunResults results;
    runConversion(inputPath(), m_dir.dir(), "cloudcover.csv", &results);
    using conversion::DayKind;
    struct Day {
        std::int32_t day, month;
        std::optional<float> exposure;
        DayKind kind;
        bool capped;
    };
    // The gap takes the mean as its three-decimal text reads: 10.000, not 10.00015. A day without a
    // usable value and a gap nothing filled have no exposure, so no fraction and no cap, whatever
    // markers the files write for them.
    const Day days[] = {
        {1, 3, 10.0001f, DayKind::Observed, true},      {2, 3, 10.0f, DayKind::Filled, true},
        {3, 3, 10.0002f, DayKind::Observed, true},      {4, 3, std::nullopt, DayKind::NoValue, false},
        {1, 4, std::nullopt, DayKind::Unfilled, false}, {2, 4, std::nullopt, DayKind::Unfilled, false},
    };
    ASSERT_EQ(results.days.size(), std::size(days));
    const std::vector<std::string> fractionTexts = fractionsOf(readFile(m_dir.file("cloudcover.csv")));
    for (std::size_t i = 0; i < std::size(days); ++i) {
        SCOPED_TRACE("day " + std::to_string(i + 1));
        const conversion::DayResult& got = results.days[i];
        EXPECT_EQ(got.day, days[i].day);
        EXPECT_EQ(got.month, days[i].month);
        EXPECT_EQ(got.year, 2001);
        EXPECT_EQ(got.kind, days[i].kind);
        EXPECT_EQ(got.capped, days[i].capped);
        if (days[i].exposure) {
            EXPECT_EQ(got.exposure, *days[i].exposure);
            EXPECT_EQ(conversion::fixed3Text(got.fraction), fractionTexts[i]);
        } else {
            EXPECT_TRUE(std::isnan(got.exposure)) << got.exposure;
            EXPECT_TRUE(std::isnan(got.fraction)) << got.fraction;
        }
    }
    // The first line joins the starting month (named by the third), so both March values were offered
    // to its row, the second taking the first one's slot; April had no valid day, so its gaps stay
    // unfilled: the file caps them at 1.000 against its reference of 0, but no exposure was capped.
    EXPECT_EQ(results.months[3].validDays, 2);
    EXPECT_FLOAT_EQ(results.months[3].reference, 10.0002f / 20);
    EXPECT_EQ(results.months[4].validDays, 0);
    EXPECT_EQ(results.months[4].reference, 0.0f);
    EXPECT_EQ(results.months[3].filledSlots, 1);
    EXPECT_EQ(results.months[4].filledSlots, 0);
    EXPECT_EQ(results.months[3].days, 4);
    EXPECT_EQ(results.months[4].days, 2);
    EXPECT_EQ(results.months[4].capped, 0);
    EXPECT_EQ(fractionTexts[4], "1.000");

    // Without the days the months and the summary are the same.
    conversion::RunResults monthsOnly;
    monthsOnly.keepDays = false;
    runConversion(inputPath(), m_dir.dir(), "cloudcover.csv", &monthsOnly);
    EXPECT_TRUE(monthsOnly.days.empty());
    for (std::size_t month = 0; month < 13; ++month) {
        EXPECT_EQ(monthsOnly.months[month].capped, results.months[month].capped);
        EXPECT_EQ(monthsOnly.months[month].filledSlots, results.months[month].filledSlots);
    }
    EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(monthsOnly)),
              conversion::formatSummaryLine(conversion::summarize(results)));

    // Nor the suspect days, counted as the run goes: in early March the sun barely rises at 80 north.
    const conversion::solar::Site site{80, 0};
    conversion::RunResults judged;
    judged.keepDays = false;
    runConversion(inputPath(), m_dir.dir(), "cloudcover.csv", &judged, {.suspectsAt = site});
    EXPECT_TRUE(judged.days.empty());
    const std::string line = conversion::formatSummaryLine(conversion::summarize(results, site));
    EXPECT_EQ(conversion::formatSummaryLine(conversion::summarize(judged, site)), line);
    EXPECT_NE(line.find(" suspect_above_ra=2 suspect_below_kt=0"), std::string::npos) << line;
}

TEST_F(ConversionRun, NeverOverwritesTheInput) {
    const std::string input = crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"});
    for (const char* name : {"cloudcover.csv", "Allcloudcover.csv"}) {
        SCOPED_TRACE(name);
        writeFile(m_dir.file(name), input);
        EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>([&] {
                      runConversion(m_dir.file(name), m_dir.dir(), name[0] == 'A' ? "cloudcover.csv" : name);
                  }),
                  "Cannot create file \"" + m_dir.file(name) + "\". It is the input file");
        EXPECT_EQ(readFile(m_dir.file(name)), input);
        std::filesystem::remove(m_dir.file(name));
    }
    // A name with a terminal's control (a C1 one, which Windows takes in names too) is shown with '?'.
    writeFile(m_dir.file("in\xc2\x9b"
                         "2J.csv"),
              input);
    EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>([&] {
                  runConversion(m_dir.file("in\xc2\x9b"
                                           "2J.csv"),
                                m_dir.dir(),
                                "in\xc2\x9b"
                                "2J.csv");
              }),
              "Cannot create file \"" + m_dir.file("in?2J.csv") + "\". It is the input file");
}

TEST_F(ConversionRun, AFailingCombinedFileKeepsTheEarlierCloudCoverFile) {
    writeFile(inputPath(), crlfLines({kHeader, "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"}));
    writeFile(m_dir.file("cloudcover.csv"), "earlier");
    std::filesystem::create_directory(m_dir.file("Allcloudcover.csv"));
    EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>(
                  [&] { runConversion(inputPath(), m_dir.dir(), "cloudcover.csv"); }),
              "Cannot create file \"" + m_dir.file("Allcloudcover.csv") + "\". Is a directory");
    EXPECT_EQ(readFile(m_dir.file("cloudcover.csv")), "earlier");
}

// runConversion on hostile files and file-system faults: each ends in both files or in a clear
// message, without a crash or a hang, and a failure writes neither file.
namespace {

using testsupport::TempDir;

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kNoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page";
const std::string kNoExposure = "The file has no day with a solar exposure value";
// A complete small file with its own header "h". It converts on its own, and the malformed-text
// cases append bytes to it, so that the appended bytes are the cause of the failure and not the
// days before them.
const std::string kTwoDays = "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n";
const std::string kTwoDaysCloudCover = "#cloud,daily,fraction\r\n1,3,2020,1.000\r\n2,3,2020,1.000\r\n";
const std::string kTwoDaysCombined = "#solar exposure-cloud cover,daily,fraction,fraction\r\n"
                                     "1,3,2020,10.000,1.000\r\n2,3,2020,20.000,1.000\r\n";

// What a run came to, from its plan on: "converted", "not found" or the message of the error it raised.
std::string outcomeOf(const std::string& input, const std::string& dir, const std::string& name) {
    try {
        conversion::convertInput(conversion::planInput(input, {.name = name, .folder = dir}));
        return "converted";
    } catch (const conversion::MissingInputError&) {
        return "not found";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

// Reserves the full size up front. The largest use repeats a 14-byte line a million times, 14 MB,
// which would otherwise be copied again and again while the string grows.
std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Reads through the converter's own LineReader, so a file with CR line ends or an encoding mark is
// split into the same lines as the conversion sees, and the line counts of input and output can be
// compared.
std::vector<std::string> linesOf(const std::string& path) {
    return testsupport::linesOf(conversion::LineReader::fromFile(path));
}

struct ContentCase {
    const char* name;
    std::string bytes;
    std::string outcome;
    // For a converted file: one output line of each file, by its index.
    std::size_t line = 1;
    std::string cloudCoverLine = {};
    std::string combinedLine = {};
};

TEST_F(ConversionRun, HostileFileContents) {
    const std::string header = "Product code,Bureau of Meteorology station number,Year,Month,Day,"
                               "Daily global solar exposure (MJ/m*m)\r\n";
    // Every one of these lines is a gap. Followed by one valid day, a million gaps wait for that
    // day; without it nothing can fill them. The two cases check that neither the waiting nor the
    // giving up grows out of hand with the length of the run.
    const std::string million = repeated("X,Y,2020,3,1,\n", 1'000'000);
    const ContentCase cases[] = {
        {"empty file", "", "List index out of bounds (2).  TStringList is empty"},
        {"only a byte-order mark", "\xEF\xBB\xBF", "List index out of bounds (2).  TStringList is empty"},
        {"one line", "X,Y,2020,3,1,10\n", "List index out of bounds (2).  TStringList range is 0..0"},
        {"only a header", header, "List index out of bounds (2).  TStringList range is 0..0"},
        {"two lines", "h\nX,Y,2020,3,1,10\n", "List index out of bounds (2).  TStringList range is 0..1"},
        {"two lines, no final break", "h\nX,Y,2020,3,1,10",
         "List index out of bounds (2).  TStringList range is 0..1"},
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x02\x80\0\0\x01\xE0\x08\x06"s,
         "Not a text file: line 2 holds the control character 0x1A"},
        // Text, but no digit and no delimiter: every line is a day without a value, so the file says nothing.
        {"text junk", "lorem\r\nipsum\r\ndolor\r\n", kNoExposure},
        {"a line of a million characters",
         "h\nX,Y,2020,3,1,10," + std::string(1'000'000, 'n') + "\nX,Y,2020,3,2,20\n", "converted", 1,
         "1,3,2020,1.000", "1,3,2020,10.000,1.000"},
        // Too large for a 32-bit float: the day counts as a gap and receives the month's mean.
        {"a value of a million digits",
         "h\nX,Y,2020,3,1,1" + std::string(1'000'000, '0') + "\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\n",
         "converted", 1, "1,3,2020,1.000", "1,3,2020,25.000,1.000"},
        {"a gap line of seventeen million characters",
         "h\nX,Y,2020,3,1,9999," + std::string(17u << 20, 'n') + "\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\n",
         "Line 2 is longer than 1 MiB"},
        {"a year of twelve digits", "h\nX,Y,999999999999,3,1,10\nX,Y,2020,3,2,20\n",
         "'999999999999' is not a valid integer value"},
        {"a million gap lines in a row", "h\n" + million + "X,Y,2020,3,2,10\n", "converted", 500'000,
         "1,3,2020,1.000", "1,3,2020,10.000,1.000"},
        {"a million gap lines and no valid day", "h\n" + million, kNoExposure},
        {"month 13", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\nX,Y,2020,3,3,30\nX,Y,2020,13,4,40\n",
         "Invalid month 13 in line 5"},
        {"month 13 on the line that names the first month", "h\nX,Y,2020,3,1,10\nX,Y,2020,13,2,20\n",
         "Invalid month 13 in line 3"},
        {"the largest month", "h\nX,Y,2020,2147483647,1,10\nX,Y,2020,3,2,20\n",
         "Invalid month 2147483647 in line 2"},
        {"a month too large to read", "h\nX,Y,2020,3,1,10\nX,Y,2020,2147483648,2,20\n",
         "'2147483648' is not a valid integer value"},
        // Month 0 has no reference: a value gives an infinite fraction, capped; a zero gives -NAN.
        {"month 0", "h\nX,Y,2020,0,1,10\nX,Y,2020,0,2,0\n", "converted", 2, "2,0,2020,-NAN",
         "2,0,2020,0.000,-NAN"},
        {"a day of 99", "h\nX,Y,2020,3,99,10\nX,Y,2020,3,2,20\n", "converted", 1, "99,3,2020,1.000",
         "99,3,2020,10.000,1.000"},
        {"a UTF-8 mark and a lone continuation byte", "\xEF\xBB\xBFh\nX,Y,2020,3,1,1\x80\n" + kTwoDays,
         kNoMapping},
        // An overlong '/' must not slip through as a delimiter.
        {"a UTF-8 mark and an overlong form",
         "\xEF\xBB\xBFh\nX,Y,2020\xC0\xAF"
         "3,1,10\nX,Y,2020,3,2,20\n",
         kNoMapping},
        {"a UTF-8 mark and an encoded surrogate", "\xEF\xBB\xBF" + kTwoDays + "\xED\xA0\x80\n", kNoMapping},
        {"a UTF-8 mark and a code point above U+10FFFF", "\xEF\xBB\xBF" + kTwoDays + "\xF4\x90\x80\x80",
         kNoMapping},
        {"a UTF-8 mark and a sequence cut at the end", "\xEF\xBB\xBF" + kTwoDays + "\xE2\x82", kNoMapping},
        {"UTF-16 LE with a lone high surrogate at the end",
         testsupport::utf16Text(kTwoDays, false) + "\x3D\xD8", kNoMapping},
        {"UTF-16 BE with a lone low surrogate", testsupport::utf16Text(kTwoDays, true) + "\xDE\x00\x00h"s,
         kNoMapping},
        {"UTF-16 LE with a high surrogate before a letter",
         testsupport::utf16Text(kTwoDays, false) + "\x3D\xD8h\0"s, kNoMapping},
        {"UTF-16 LE with an odd byte count", testsupport::utf16Text(kTwoDays, false) + "h", kNoMapping},
        {"UTF-16 BE with an odd byte count", testsupport::utf16Text(kTwoDays, true) + "\0"s, kNoMapping},
        {"NUL bytes", "header\nX,Y,2020,3,1,10\0\nX,Y,2020,3,2,20\n"s,
         "Not a text file: line 2 holds a NUL byte"},
        {"an escape sequence", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\x1B[2J\n",
         "Not a text file: line 3 holds the control character 0x1B"},
        {"tabs are text", "h\t\nX,Y,2020,3,1,10\t\nX,Y,2020,3,2,20\n", "converted", 1, "1,3,2020,-9999.000",
         "1,3,2020,-9999.000,-9999.000"},
        {"CR-only line ends", "h\rX,Y,2020,3,1,10\rX,Y,2020,3,2,20\r", "converted", 2, "2,3,2020,1.000",
         "2,3,2020,20.000,1.000"},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // A folder of its own for each case, not the fixture's, so the list of entries below holds
        // only what this run left.
        const std::string input = folder.write("in.csv", c.bytes);
        // Asserted because the lines below read the outputs. A mismatch ends the whole test at
        // this case, with its name given by the trace.
        ASSERT_EQ(outcomeOf(input, folder.dir(), "cc.csv"), c.outcome);
        if (c.outcome != "converted") {
            // Comparing the full list, and not just the two output names, also catches a temporary
            // file that a failed run left behind.
            EXPECT_EQ(testsupport::folderEntries(folder.path()), std::vector<std::string>{"in.csv"});
            continue;
        }
        EXPECT_EQ(testsupport::folderEntries(folder.path()),
                  (std::vector<std::string>{"Allcc.csv", "cc.csv", "in.csv"}));
        const std::vector<std::string> cloudCover = linesOf(folder.file("cc.csv"));
        const std::vector<std::string> combined = linesOf(folder.file("Allcc.csv"));
        // One output line for each input line, header included. These two size checks also make
        // the index c.line valid for both outputs below.
        ASSERT_EQ(cloudCover.size(), linesOf(input).size());
        ASSERT_EQ(combined.size(), cloudCover.size());
        EXPECT_EQ(cloudCover[c.line], c.cloudCoverLine);
        EXPECT_EQ(combined[c.line], c.combinedLine);
    }
}

// Where a run reads and writes, prepared in a scratch folder that holds the input "in.csv" unless
// the row replaces it.
struct Paths {
    std::string input;
    std::string dir;
    std::string name = "cc.csv";
};

struct FileSystemCase {
    const char* name;
    std::function<Paths(const TempDir&)> prepare;
    std::string outcome; // "<dir>" stands for the scratch folder
    std::vector<std::string> entries;
    bool needsDevFull = false;
};

// Searches from the start after every replacement, so dir must not contain "<dir>" itself or the
// loop would not end. 5 is the length of the placeholder.
std::string withFolder(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// The two values leave the name at its default, so a case that changes only the folder's content
// returns this.
Paths standard(const TempDir& folder) {
    return {folder.file("in.csv"), folder.dir()};
}

// Runs each case in a fresh folder holding in.csv and checks the outcome and what the folder holds then.
void checkFileSystemCases(const std::vector<FileSystemCase>& cases) {
    // /dev/full does not exist on every Unix system. Cases that need it are passed over one by
    // one, so that the others still run; skipping the test would lose them all.
    const bool haveDevFull = fs::exists("/dev/full");
    for (const FileSystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsDevFull && !haveDevFull) {
            std::cout << "skipped, no /dev/full: " << c.name << "\n";
            continue;
        }
        TempDir folder;
        folder.write("in.csv", kTwoDays);
        const Paths paths = c.prepare(folder);
        EXPECT_EQ(outcomeOf(paths.input, paths.dir, paths.name), withFolder(c.outcome, folder.dir()));
        EXPECT_EQ(testsupport::folderEntries(folder.path()), c.entries);
        if (c.outcome != "converted") continue;
        // symlink_status does not follow links. The bytes are compared where the output is itself
        // a regular file; where it is a link, the case is judged by the outcome and the entries.
        if (fs::is_regular_file(fs::symlink_status(folder.file("cc.csv")))) {
            EXPECT_EQ(testsupport::readFile(folder.file("cc.csv")), kTwoDaysCloudCover);
        }
        if (fs::is_regular_file(fs::symlink_status(folder.file("Allcc.csv")))) {
            EXPECT_EQ(testsupport::readFile(folder.file("Allcc.csv")), kTwoDaysCombined);
        }
    }
}

// These faults can be set up on each platform. Texts and paths that differ on Windows are chosen
// by kOnWindows inside the rows; links, pipes and devices in folders have a test of their own.
TEST_F(ConversionRun, FileSystemFaults) {
    const std::vector<FileSystemCase> cases = {
        {"a missing input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {}},
        {"a folder as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             // A folder under the input's name is reported like an absent file, and it must still
             // be there afterwards, as the entry "in.csv/" checks.
             fs::create_directory(f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv/"}},
        {"a device without end as input",
         [](const TempDir& f) {
             // This device delivers bytes without end, so it has to be refused before its content
             // is read; a run that tried to read it to the end would not return.
             return Paths{testsupport::kOnWindows ? "NUL" : "/dev/zero", f.dir()};
         },
         testsupport::kOnWindows ? "Cannot open file \"NUL\". Invalid argument"
                                 : "Cannot open file \"/dev/zero\". Invalid argument",
         {"in.csv"}},
        {"a NUL in the input path, which names no file",
         [](const TempDir& f) {
             // The existing in.csv stands before the NUL. An interface that takes C strings would
             // stop there and open that file, so "not found" proves that the whole path was looked
             // at.
             return Paths{f.file("in.csv") + '\0' + "x", f.dir()};
         },
         "not found",
         {"in.csv"}},
        {"an output folder that does not exist",
         [](const TempDir& f) {
             // The folder is not created on the way: the entries still show in.csv alone.
             return Paths{f.file("in.csv"), f.dir() + "missing/"};
         },
         "Cannot create file \"<dir>missing/cc.csv\". No such file or directory",
         {"in.csv"}},
        {"an output folder that is a file",
         [](const TempDir& f) {
             f.write("file", "x");
             return Paths{f.file("in.csv"), f.dir() + "file/"};
         },
         // Windows calls it a missing path.
         "Cannot create file \"<dir>file/cc.csv\". "s +
             (testsupport::kOnWindows ? "No such file or directory" : "Not a directory"),
         {"file", "in.csv"}},
        {"an output name too long for the system",
         [](const TempDir& f) {
             // 300 characters are above the limit of 255 that common file systems set for one
             // name. The folder itself is fine, so the message must blame the name.
             return Paths{f.file("in.csv"), f.dir(), std::string(300, 'n')};
         },
         "Cannot create file \"<dir>" + std::string(300, 'n') + "\". File name too long",
         {"in.csv"}},
        {"an empty output name, which would name the folder itself",
         [](const TempDir& f) {
             return Paths{f.file("in.csv"), f.dir(), ""};
         },
         "The output name is empty",
         {"in.csv"}},
        {"a NUL in the output name, which would write another file",
         [](const TempDir& f) {
             // The s suffix keeps the part behind the NUL in the string. The message shows the NUL
             // as "?", so that it stays readable as one line of text.
             return Paths{f.file("in.csv"), f.dir(), "cc.csv\0x"s};
         },
         "The output name \"cc.csv?x\" must not contain a NUL character",
         {"in.csv"}},
        {"an output name that leads out of the folder",
         [](const TempDir& f) {
             // Seen from "sub/", the name would lead back into the scratch folder. An "escape.csv"
             // written there would appear among the entries, which is why the output folder is one
             // level down.
             fs::create_directory(f.file("sub"));
             return Paths{f.file("in.csv"), f.dir() + "sub/", "../escape.csv"};
         },
         "The output name \"../escape.csv\" must not contain a folder separator",
         {"in.csv", "sub/"}},
        {"a folder where the cloud cover file goes",
         [](const TempDir& f) {
             fs::create_directory(f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". Is a directory",
         {"cc.csv/", "in.csv"}},
        {"a folder where the combined file goes",
         [](const TempDir& f) {
             // The cloud cover file could be written here, yet no cc.csv may appear: the two
             // outputs come together or not at all.
             fs::create_directory(f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". Is a directory",
         {"Allcc.csv/", "in.csv"}},
    };
    checkFileSystemCases(cases);
}

TEST_F(ConversionRun, FileSystemFaultsThroughLinksAndPipes) {
    SKIP_ON_WINDOWS(
        "symbolic links, which the C++ library makes none of there, named pipes and devices in folders");
    const std::vector<FileSystemCase> cases = {
        {"a live symbolic link as input",
         [](const TempDir& f) {
             // The real data moves to another name and a link takes its place. The target is
             // relative, so it is resolved in the folder that holds the link. The outputs still
             // appear beside the link.
             fs::rename(f.file("in.csv"), f.file("data.csv"));
             fs::create_symlink("data.csv", f.file("in.csv"));
             return standard(f);
         },
         "converted",
         {"Allcc.csv", "cc.csv", "data.csv", "in.csv -> data.csv"}},
        {"a dangling symbolic link as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             fs::create_symlink("gone.csv", f.file("in.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv -> gone.csv"}},
        {"a symbolic link loop as input",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             fs::create_symlink("loop.csv", f.file("in.csv"));
             // The two links point at each other, so no lookup can end at a file. The system
             // reports this as an error, and the run must treat it like an input that is not
             // there.
             fs::create_symlink("in.csv", f.file("loop.csv"));
             return standard(f);
         },
         "not found",
         {"in.csv -> loop.csv", "loop.csv -> in.csv"}},
        {"a pipe as input, which must not block",
         [](const TempDir& f) {
             fs::remove(f.file("in.csv"));
             // Opening a pipe for reading normally waits until somebody opens it for writing.
             // Nobody does here, so a plain open would hang the test.
             testsupport::makeFifo(f.file("in.csv"));
             return standard(f);
         },
         "Cannot open file \"<dir>in.csv\". Invalid argument",
         {"in.csv"}},
        {"a pipe nobody reads where the cloud cover file goes, which must not block",
         [](const TempDir& f) {
             // The opposite direction: opening a pipe for writing normally waits for a reader. The
             // pipe has to be recognised by its type, and it must still be in place afterwards.
             testsupport::makeFifo(f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". It is not a regular file",
         {"cc.csv", "in.csv"}},
        {"a combined file linked to the cloud cover file",
         [](const TempDir& f) {
             // cc.csv does not exist yet, so the link dangles at this point. Both outputs would
             // still end in one file, and the second would overwrite the first, so the comparison
             // has to work for a target that is yet to be created.
             fs::create_symlink("cc.csv", f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". It is the cloud cover file",
         {"Allcc.csv -> cc.csv", "in.csv"}},
        {"a cloud cover file that is a link: the file it leads to is replaced, the link stays",
         [](const TempDir& f) {
             // The link's target lies in another folder. The entries show that the link was kept
             // and that data/out.csv is still the one file in that folder, with no temporary file
             // beside it.
             fs::create_directory(f.file("data"));
             f.write("data/out.csv", "earlier");
             fs::create_symlink("data/out.csv", f.file("cc.csv"));
             return standard(f);
         },
         "converted",
         {"Allcc.csv", "cc.csv -> out.csv", "data/", "data/out.csv", "in.csv"}},
        {"a cloud cover file linked to a device, which cannot be replaced",
         [](const TempDir& f) {
             // Every write to this device fails for lack of space. The run has to refuse it for
             // not being a regular file before it comes to a write, which the message tells apart
             // from a write error.
             fs::create_symlink("/dev/full", f.file("cc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>cc.csv\". It is not a regular file",
         {"cc.csv -> full", "in.csv"},
         true},
        {"a combined file linked to a device",
         [](const TempDir& f) {
             fs::create_symlink("/dev/full", f.file("Allcc.csv"));
             return standard(f);
         },
         "Cannot create file \"<dir>Allcc.csv\". It is not a regular file",
         {"Allcc.csv -> full", "in.csv"},
         true},

    };
    checkFileSystemCases(cases);
}

// Whichever step of saving fails, the earlier pair stays as it was and no temporary file is left.
TEST_F(ConversionRun, InjectedSaveFaultsKeepTheEarlierPair) {
    using platform::ReplaceStep;
    // A row names the step to fail, the file it concerns and the error code the system would give.
    // The message must carry the text of that code.
    struct Row {
        const char* name;
        ReplaceStep step;
        const char* file;
        int error;
        std::string message; // "<dir>" stands for the scratch folder
    };
    // The last row is the hardest: the cloud cover file has already taken its final name when the
    // combined file's renaming fails, so the run has to put the earlier cloud cover file back.
    // Creating and renaming failures name the file, write and close failures speak of the stream.
    const Row rows[] = {
        {"creating the combined file", ReplaceStep::Create, "Allcc.csv", EMFILE,
         "Cannot create file \"<dir>Allcc.csv\". Too many open files"},
        {"writing the cloud cover file", ReplaceStep::Write, "cc.csv", ENOSPC,
         "Stream write error: No space left on device"},
        {"writing the combined file", ReplaceStep::Write, "Allcc.csv", ENOSPC,
         "Stream write error: No space left on device"},
        {"closing the cloud cover file", ReplaceStep::Close, "cc.csv", EIO,
         "Stream write error: Input/output error"},
        {"closing the combined file", ReplaceStep::Close, "Allcc.csv", testsupport::kQuotaExceeded,
         std::string("Stream write error: ") + testsupport::kQuotaExceededText},
        {"renaming the cloud cover file", ReplaceStep::Rename, "cc.csv", EACCES,
         "Cannot create file \"<dir>cc.csv\". Permission denied"},
        {"renaming the combined file, after the cloud cover file", ReplaceStep::Rename, "Allcc.csv", EIO,
         "Cannot create file \"<dir>Allcc.csv\". Input/output error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        // Both outputs hold known older text that differs from file to file, so a lost, swapped or
        // half-restored file shows in the comparison.
        folder.write("cc.csv", "earlier cloud cover");
        folder.write("Allcc.csv", "earlier combined");
        const std::string target = folder.file(row.file);
        // The hook is asked at each step with the final path of the file, not that of a temporary
        // one. Returning 0 lets the step go on; another value makes it fail with that error code.
        // Only the one step on the one file is hit.
        platform::setReplaceFaultHook([&](platform::ReplaceStep step, const std::string& path) {
            return step == row.step && path == target ? row.error : 0;
        });
        const std::string outcome = outcomeOf(input, folder.dir(), "cc.csv");
        // The hook is shared by the whole program and refers to variables of this loop round, so
        // it has to be taken out before they go. outcomeOf turns the expected error into text, so
        // control reaches this line.
        platform::setReplaceFaultHook({});
        EXPECT_EQ(outcome, withFolder(row.message, folder.dir()));
        EXPECT_EQ(testsupport::readFile(folder.file("cc.csv")), "earlier cloud cover");
        EXPECT_EQ(testsupport::readFile(folder.file("Allcc.csv")), "earlier combined");
        EXPECT_EQ(testsupport::folderEntries(folder.path()),
                  (std::vector<std::string>{"Allcc.csv", "cc.csv", "in.csv"}));
    }
}

// The system lets root past every permission, so these faults only show for other users.
TEST_F(ConversionRun, PermissionFaults) {
    SKIP_ON_WINDOWS("Unix permissions");
    if (testsupport::runsAsSuperUser()) GTEST_SKIP() << "root is granted every permission";
    {
        SCOPED_TRACE("an unreadable input");
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        // Takes away the right to read the content. The file can still be listed and deleted, as
        // that depends on the folder's permissions.
        fs::permissions(input, fs::perms::none);
        EXPECT_EQ(outcomeOf(input, folder.dir(), "cc.csv"),
                  "Cannot open file \"" + input + "\". Permission denied");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), std::vector<std::string>{"in.csv"});
    }
    {
        SCOPED_TRACE("an output folder without write permission");
        TempDir folder;
        const std::string input = folder.write("in.csv", kTwoDays);
        fs::create_directory(folder.file("locked"));
        // Without write permission no file can be made in the folder, but reading and entering
        // stay allowed, so the folder can still be examined and its lack of new entries checked.
        fs::permissions(folder.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(outcomeOf(input, folder.dir() + "locked/", "cc.csv"),
                  "Cannot create file \"" + folder.dir() + "locked/cc.csv\". Permission denied");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), (std::vector<std::string>{"in.csv", "locked/"}));
    }
}

} // namespace

// The bytes of both output files, recorded as digests from the engine before it was tuned for speed and
// from the engine before it was rebuilt on records: any change to parsing, gap filling, references,
// formatting, encodings or messages shows here.
namespace {

// Every unusual line kind of the generator, plus an empty line at the end (a doubled break).
std::string plainSample() {
    samplegen::SampleOptions options;
    options.days = 3000;
    options.seed = 11;
    options.oddLines = true;
    return samplegen::generateSample(options) + "\n";
}

// Cycles the line breaks through CR LF, LF and CR.
std::string withMixedBreaks(const std::string& text) {
    std::string out;
    int line = 0;
    for (char c : text) {
        if (c != '\n') {
            out.push_back(c);
            continue;
        }
        // In this order a lone CR is followed by a CR LF at the earliest. With an empty line
        // between them the text reads CR CR LF, still two breaks; were LF next after CR, the two
        // would merge into one and a line would vanish.
        static constexpr const char* kBreaks[] = {"\r\n", "\n", "\r"};
        out += kBreaks[line++ % 3];
    }
    return out;
}

// Expects text whose breaks are plain LF. A CR LF already in the text would become CR CR LF and
// count as an additional line.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

TEST_F(ConversionRun, MatchesRecordedDigests) {
    struct Case {
        const char* name;
        std::string input;
        const char* inputDigest; // tells a changed generator from a changed engine
        const char* cloudCoverDigest;
        const char* combinedDigest;
    };
    const std::string plain = plainSample();
    const Case cases[] = {
        {"8-bit, LF", plain, "b5cea3affe73beea0f5c740ec28a2dbbf4a6329ab6c7d2e0bef8699e888b71bf",
         "1b9d54dc3fe42e506a819c90388c540bbd854ef0fb397b57a032a0917707fd5f",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"8-bit, CR LF, LF and CR", withMixedBreaks(plain),
         "8d942784148ac7bc3403260ad4813ba18991dec5a69b1c0627385df85e2e4252",
         "1b9d54dc3fe42e506a819c90388c540bbd854ef0fb397b57a032a0917707fd5f",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-8 mark, CR LF", "\xEF\xBB\xBF" + withCrLf(plain),
         "3989ca7e9e09f8d98ff17ef30453566e04acd23be2cc74d6b16f1864d16feff4",
         "8925c04adc4bcb12d3594a1e996f95d35c31a43e7247c5f06e4f59ff3e67a9f9",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-16 LE mark", testsupport::utf16Text(plain, false),
         "c9fc0a0439d3b12083ed37fae07da29b219fa5ed2bd6cd6d7eed6833e0a4f72a",
         "65545268a45dfdcc0a7a275733333f401c7f366c8ecb0320bb437219d5f2411d",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
        {"UTF-16 BE mark", testsupport::utf16Text(plain, true),
         "e060b981c48831d0b3b99d1a1644c14b29aa71b997c76344a4db2028430b2aba",
         "6e63fd81b6ae22522a229cf44cc4229fa7ab216684d48122a00dfaaea7e7f73a",
         "e80da1b451455bc6d6c4bdd0027c2fe5f69820a48fd0d68c3cb1e850bfdceadf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testsupport::sha256Hex(c.input), c.inputDigest) << "the generated input changed";
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("input.csv"), c.input);
        conversion::runConversion(dir.file("input.csv"), dir.dir(), "cloudcover.csv");
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("cloudcover.csv"))),
                  c.cloudCoverDigest);
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("Allcloudcover.csv"))),
                  c.combinedDigest);
    }
}

// The outcome of a run as the recorded tables give it: the message of the error raised, or the first 16
// hex digits of each output's digest.
std::string outcomeOf(const std::string& input) {
    const testsupport::TempDir dir;
    testsupport::writeFile(dir.file("in.csv"), input);
    try {
        conversion::runConversion(dir.file("in.csv"), dir.dir(), "cc.csv");
    } catch (const platform::Exception& error) {
        return error.what();
    }
    return "files " + testsupport::sha256Hex(testsupport::readFile(dir.file("cc.csv"))).substr(0, 16) + " " +
           testsupport::sha256Hex(testsupport::readFile(dir.file("Allcc.csv"))).substr(0, 16);
}

// The trace prints the value as a number: 0 for plain, 1 for the UTF-8 mark and 2 for UTF-16 LE.
enum class Encoding { Plain, Utf8Mark, Utf16LE };

// Generated files with every odd line kind and many empty values, marked and not: the bytes the earlier
// engine wrote.
TEST_F(ConversionRun, GeneratedFilesMatchTheEarlierEngine) {
    struct Case {
        std::int64_t days;
        std::uint32_t seed;
        double emptyRate;
        Encoding encoding;
        const char* inputDigest;
        const char* cloudCoverDigest;
        const char* combinedDigest;
    };
    const Case cases[] = {
        {3, 1, 0.02, Encoding::Plain, "a7308b61a546aeed26f1177e9e527d9e83135d16df6dd3485caf0f0338e37d0b",
         "9ae6b19446894feae32b26c202d28ff9cc85773c970d8fabd68d3b66dbe08c70",
         "d768623abb83b20ee6be969b9f98e64e0349fa7ed679330bac08904e8d92ed74"},
        {3, 1, 0.02, Encoding::Utf8Mark, "1795d011561ac463c44568d2660f44cd545e2081aa8091abeb0d3ffd3251464a",
         "8ef78c65f45200de3a579c9c4a768d4e63a5c01d8873b0bb73f4e1a712403066",
         "d768623abb83b20ee6be969b9f98e64e0349fa7ed679330bac08904e8d92ed74"},
        {3, 1, 0.02, Encoding::Utf16LE, "8018cf6584e4fbe970382c5c64c6eed859138288f410db4ec84de60898762d6d",
         "fad46875aaf276416beef6c85652f4ebe0de2afe6c64b09190767a5b8f8ddca6",
         "d768623abb83b20ee6be969b9f98e64e0349fa7ed679330bac08904e8d92ed74"},
        {40, 2, 0.5, Encoding::Plain, "be66e14cab677ad3845a10cea01ad56167df575485f228848049571cb02808ce",
         "8c1a39a0940f50aa4c70748c8444582d989166659cbc81af2f957f724bad818e",
         "be58053f7ac90f97c3f7b4a8275e3351c7ac054414e2e746f2f91966b08839f1"},
        {40, 2, 0.5, Encoding::Utf8Mark, "54eba99112434d4efb4b1ed3621086f082a2ca3bbcefce108dde6454c79afc5b",
         "6d0c45a995b7d5f2bbb8963c4a895128890973f5052803f29bccfa06b8c71dd1",
         "be58053f7ac90f97c3f7b4a8275e3351c7ac054414e2e746f2f91966b08839f1"},
        {40, 2, 0.5, Encoding::Utf16LE, "a41b2bfaec344385f15a21f95a0b2df8663447c53c85e90ca2d8f7e45ba19741",
         "19843556aa52eb0a55780c177e4124082eb533f01222a3f9da70c7810ec37a40",
         "be58053f7ac90f97c3f7b4a8275e3351c7ac054414e2e746f2f91966b08839f1"},
        {400, 3, 0.02, Encoding::Plain, "c2897681cc05ef5bbcbb63dbdfd0f5667b250101303bc92df87a2daadae1d8a4",
         "79abeae736d9d4366b28aa0ed74526f377737ad51af441d875674322f3a319c2",
         "d022c94eb2d957edff5ebb8d3f89fea4b8dbf5962b653a55ed5532e512c33d92"},
        {400, 3, 0.02, Encoding::Utf8Mark, "c8ca37d242f17517a3c69765b8aa92094f37471164a4008c43683fa900a6d7fd",
         "bfee41b8bc64038e7ffa96e548428273940fba7a265f0894db36684f0424da4c",
         "d022c94eb2d957edff5ebb8d3f89fea4b8dbf5962b653a55ed5532e512c33d92"},
        {400, 3, 0.02, Encoding::Utf16LE, "7ec5a2b5856537f768e48ea013ba69ba4ae5ef16ef8fdcd606356500d93d222b",
         "d4ab85bd940273ce075a6f40707f6760420b1bb653a8d418398dc7e70d71b57e",
         "d022c94eb2d957edff5ebb8d3f89fea4b8dbf5962b653a55ed5532e512c33d92"},
        {4000, 4, 0.1, Encoding::Plain, "fc262d6d5fd5b275d378a43923590e69c3490fa46cab93caaa04d7591b50df96",
         "cb0ff874dda6030bf3ea85d0b4e299321b7bee068ed97e9324432de6a9460830",
         "7fc1fc5eccce9d527636ed8dcb53908c6b1717ac150e0d279e6bfcc87c172dc7"},
        {4000, 4, 0.1, Encoding::Utf8Mark, "b909065b79c4b50207b85f705f92d1674c82a302334ef99397068084b69ed06a",
         "7a719774d2561d3825564f9cc77480328620f2fdb3134c9e44adfa3746694a66",
         "7fc1fc5eccce9d527636ed8dcb53908c6b1717ac150e0d279e6bfcc87c172dc7"},
        {4000, 4, 0.1, Encoding::Utf16LE, "46d691fba9cfd6b7b35ee7f00401a2bf028d288a41e7a236d7ece852e972ab0f",
         "8f18b5994fe1a5c0f623fd72ae766d2eba80c79932285f5aea0f3d90494a69e6",
         "7fc1fc5eccce9d527636ed8dcb53908c6b1717ac150e0d279e6bfcc87c172dc7"},
        {20000, 5, 0.02, Encoding::Plain, "2bf11ea8485ca766d99fe79df9a58caef7dc28d851b652e44a3aad39945689d2",
         "c5f3021bb09c5453f462d72da834bead43d572d13f4db630a52787f4774aeac0",
         "74aefcb04120ac1e5dbe14d611ca03f65f24bf57bc1337d91475114856d6fc66"},
        {20000, 5, 0.02, Encoding::Utf8Mark,
         "65cfddc6493841f623f3b6fddbe95f8b5c63470c725c56a29580ad4783c74de7",
         "20a2b8355128bb0e8c3daad2105b16c394276a917af90779704d4140a91416d9",
         "74aefcb04120ac1e5dbe14d611ca03f65f24bf57bc1337d91475114856d6fc66"},
        {20000, 5, 0.02, Encoding::Utf16LE,
         "294771351f742a4c90ee7c4c0f91882e79838cdaef11b4b958e5158eef39f0dd",
         "5debcfd6d9541ffddf940c51a4eb0c7ff020471970c25f95201f9dbcafb3479a",
         "74aefcb04120ac1e5dbe14d611ca03f65f24bf57bc1337d91475114856d6fc66"},
        {800, 6, 0.95, Encoding::Plain, "ef146fda32b964223385584cbb89c623788c1712a6aecd1492bba823651ea956",
         "1cd0e3474c9f6e4c7d8ba6f3c143f08c3480ac681e67a14660121934c8e6e3b9",
         "c064032f96056dec4c620857542fb6272e4a8af6ff334ddbeed5513fe736a95e"},
        {800, 6, 0.95, Encoding::Utf8Mark, "2025fa76f7b5b7fb8abeb94da1b356c2cc3764b5e5d9d995773a2b29e25b8d47",
         "738941e1f93c4839c61423dfd3e73e95a99f9ba30c46d73bfa4533880a01949a",
         "c064032f96056dec4c620857542fb6272e4a8af6ff334ddbeed5513fe736a95e"},
        {800, 6, 0.95, Encoding::Utf16LE, "c61f8d0b493bb8ad339dd5211df33202521e1863eea3b0f5bcaddcec73d70f9b",
         "453a1b6ad31fd0d28b9a8ff0889013908eaa6b1233bd5398a7698bd0cd533036",
         "c064032f96056dec4c620857542fb6272e4a8af6ff334ddbeed5513fe736a95e"},
    };
    for (const Case& c : cases) {
        samplegen::SampleOptions options;
        options.days = c.days;
        options.seed = c.seed;
        options.emptyRate = c.emptyRate;
        options.oddLines = true;
        const std::string sample = samplegen::generateSample(options);
        const std::string input = c.encoding == Encoding::Plain      ? sample
                                  : c.encoding == Encoding::Utf8Mark ? "\xEF\xBB\xBF" + sample
                                                                     : testsupport::utf16Text(sample, false);
        SCOPED_TRACE("days " + std::to_string(c.days) + ", seed " + std::to_string(c.seed) + ", encoding " +
                     std::to_string(static_cast<int>(c.encoding)));
        ASSERT_EQ(testsupport::sha256Hex(input), c.inputDigest) << "the generated input changed";
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in.csv"), input);
        conversion::runConversion(dir.file("in.csv"), dir.dir(), "cc.csv");
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("cc.csv"))), c.cloudCoverDigest);
        EXPECT_EQ(testsupport::sha256Hex(testsupport::readFile(dir.file("Allcc.csv"))), c.combinedDigest);
    }
}

// A small generator of our own for the spoiling, so that a seed gives the same file everywhere.
class Random {
public:
    // Adding 1 gives seed 0 a start state of 1. The arithmetic is unsigned, so an overflow wraps
    // round in a defined way and gives the same state on every platform.
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    // Gives a number from 0 to bound - 1; the bound must not be 0, as it divides. The shift drops
    // the low 33 bits, which repeat after short periods in this kind of generator, and keeps 31
    // bits, so bounds have to stay below 2^31.
    std::uint64_t below(std::uint64_t bound) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (m_state >> 33) % bound;
    }

private:
    std::uint64_t m_state;
};

// Replaces a few bytes by characters that matter to the layout, cuts the text short or doubles a stretch.
std::string spoiled(std::string text, std::uint64_t seed) {
    static constexpr char kCharacters[] = ",;/.\r\n0123456789 x";
    Random random(seed);
    // Gives 1 to 6 changes, so there is at least one.
    const std::uint64_t changes = 1 + random.below(6);
    // A cut at position 0 leaves an empty text. The loop has to stop then, since the next draw of
    // a position would have a bound of 0.
    for (std::uint64_t i = 0; i < changes && !text.empty(); ++i) {
        const std::size_t at = random.below(text.size());
        // Of the four numbers, 0 cuts, 1 copies a stretch, and 2 and 3 both fall to the
        // replacement of a character, which therefore makes up about half of the changes.
        switch (random.below(4)) {
        case 0:
            // Everything from the position on is lost, and the changes that follow work on the
            // shortened text.
            text.resize(at);
            break;
        case 1: {
            // Drawn apart, in the order the digests were recorded with, so that every compiler spoils alike.
            const std::uint64_t length = random.below(80);
            const std::uint64_t from = random.below(text.size());
            // substr stops at the end of the text, so length may reach beyond it. It also makes a
            // separate copy, so inserting into the same string does no harm. With a length of 0
            // the text stays as it was.
            text.insert(at, text.substr(from, length));
            break;
        }
        default:
            // The array ends in a NUL that sizeof counts: 19 bytes give a bound of 18, so the NUL
            // is never put into the text.
            text[at] = kCharacters[random.below(sizeof kCharacters - 1)];
            break;
        }
    }
    return text;
}

// The recorded outcomes: "SEED<TAB>OUTCOME" lines after the table's header of "#" lines, which says what
// they are and how they are made again.
struct RecordedOutcomes {
    std::string header;
    std::vector<std::pair<std::uint64_t, std::string>> outcomes;
};

// The line is split at its first tab, so a tab inside an outcome would survive. Lines without a
// tab are passed over; the caller's check of the number of entries catches a table that lost lines
// this way.
RecordedOutcomes readOutcomes(const std::string& path) {
    RecordedOutcomes table;
    std::istringstream lines(testsupport::readFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#")) {
            table.header += line + "\n";
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            table.outcomes.emplace_back(std::stoull(line.substr(0, tab)), line.substr(tab + 1));
    }
    return table;
}

// Keeps a spoiled input that came out otherwise than recorded, and says where, with its first line that
// differs from the sample: what a reader needs to see the fault.
std::string keptForALook(const std::string& sample, const std::string& input, std::uint64_t seed) {
    // This is the test framework's folder for temporary files, not the scratch class used
    // elsewhere, so the file outlives the test. The seed in the name keeps the files of several
    // failures apart.
    const std::string path = testing::TempDir() + "spoiled-" + std::to_string(seed) + ".csv";
    testsupport::writeFile(path, input);
    std::istringstream before(sample);
    std::istringstream after(input);
    std::string was;
    std::string is;
    for (int number = 1;; ++number) {
        // Both streams are read in every round before anything is decided, so they stay on the
        // same line number. When one ends first, its side is shown as "(the end)".
        const bool more = static_cast<bool>(std::getline(before, was));
        const bool moreSpoiled = static_cast<bool>(std::getline(after, is));
        // Reached without a difference when the texts have equal lines, for instance when only the
        // last line break was cut off.
        if (!more && !moreSpoiled) return "the input is kept as " + path;
        if (more != moreSpoiled || was != is)
            return "the input is kept as " + path + "; its line " + std::to_string(number) + " reads '" +
                   (moreSpoiled ? is : "(the end)") + "' where the sample has '" +
                   (more ? was : "(the end)") + "'";
    }
}

// One sample cut and spoiled at random by each seed of the recorded table: the bytes the earlier engine
// wrote or the message it gave (tests/conversion/data/spoiled-outcomes.txt says more, and how to record it
// again).
TEST_F(ConversionRun, SpoiledFilesMatchTheEarlierEngine) {
    const std::string tablePath = CLOUDCOVER_TEST_DATA_DIR "/spoiled-outcomes.txt";
    const RecordedOutcomes table = readOutcomes(tablePath);
    // Asserted before the loop: with a short or empty table the test would compare little or
    // nothing and still pass.
    ASSERT_EQ(table.outcomes.size(), 400u) << "the table " << tablePath << " cannot be read in full";
    // With this variable set the run compares nothing and writes a new table to the path it names.
    // The seeds come from the present table, so a new recording covers the same ones.
    const char* recordTo = std::getenv("CLOUDCOVER_RECORD_OUTCOMES");
    samplegen::SampleOptions options;
    options.days = 120;
    options.seed = 9;
    options.emptyRate = 0.2;
    options.oddLines = true;
    const std::string sample = samplegen::generateSample(options);
    // Gathers the digest of each input, 64 characters for each of the 400 seeds, so that one
    // digest at the end can stand for all the spoiled inputs.
    std::string inputs;
    std::string recorded = table.header;
    for (const auto& [seed, expected] : table.outcomes) {
        const std::string input = spoiled(sample, seed);
        inputs += testsupport::sha256Hex(input);
        const std::string outcome = outcomeOf(input);
        // The same form that readOutcomes takes apart: seed, tab, outcome.
        recorded += std::to_string(seed) + "\t" + outcome + "\n";
        if (recordTo) continue;
        if (outcome != expected)
            ADD_FAILURE() << "seed " << seed << " gives \"" << outcome << "\", recorded \"" << expected
                          << "\"; " << keptForALook(sample, input, seed);
        if (outcome.starts_with("This is the Bureau's product ")) {
            // The fixed beginning of the message is 29 characters long and a product code 10, as
            // in "IDCJAC0009". The code must stand at the start of a line of the input, which
            // proves that the message names what the file says and not a default.
            const std::string code = outcome.substr(29, 10);
            EXPECT_NE(input.find("\n" + code), std::string::npos)
                << "no line of seed " << seed << " names " << code;
        }
    }
    if (recordTo) {
        testsupport::writeFile(recordTo, recorded);
        // Ends the test here, so the digest below is not checked while recording.
        GTEST_SKIP() << "recorded the outcomes to " << recordTo;
    }
    // Tells a changed generator or a changed spoiling from a changed engine. This digest is not
    // part of the recorded table, so it has to be renewed here when the inputs are meant to
    // change.
    EXPECT_EQ(testsupport::sha256Hex(inputs),
              "a3ebb8eb173466afcd9cff5fb3122c47627f8dcfc8885c1dfdf21b5017122346")
        << "the spoiled inputs changed";
}

} // namespace

namespace {

// A break at the end of the text adds no further line, so an input without a final break and an
// output with one still have the same count.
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

// An empty field at the very end is not returned: "a,b," gives two fields. Tests that use this may
// count on the date columns of an input line, but not on the value behind them.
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
TEST_F(ConversionRun, EveryStationFileConvertsLineForLine) {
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
        conversion::runConversion(input, dir.dir(), "cloudcover.csv");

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

namespace {

// The chart switches a run to the other reference from its kept days: the days and the months' capped
// counts must be what a run under that reference gives, to the last bit, both ways.
TEST(ConversionRunReference, KeptDaysTakeTheOtherReferenceAsARunWould) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
    const std::string input = testsupport::utf8Of(shared / "bom/IDCJAC0016_086338_1800_Data.csv");
    const conversion::solar::Site site{-37.83, 7.5};
    TempDir dir;
    conversion::RunResults monthly;
    conversion::RunResults clearSky;
    runConversion(input, dir.dir(), "m.csv", &monthly);
    runConversion(input, dir.dir(), "c.csv", &clearSky, {site});
    const auto expectSame = [](const conversion::RunResults& got, const conversion::RunResults& want) {
        ASSERT_EQ(got.days.size(), want.days.size());
        for (std::size_t i = 0; i < got.days.size(); ++i) {
            const conversion::DayResult a = got.days[i];
            const conversion::DayResult b = want.days[i];
            ASSERT_EQ(std::memcmp(&a.fraction, &b.fraction, sizeof a.fraction), 0) << "day " << i;
            ASSERT_EQ(a.capped, b.capped) << "day " << i;
        }
        for (std::size_t month = 0; month < got.months.size(); ++month) {
            EXPECT_EQ(got.months[month].capped, want.months[month].capped) << "month " << month;
            EXPECT_EQ(got.months[month].days, want.months[month].days) << "month " << month;
        }
        EXPECT_EQ(got.days.tally().capped, want.days.tally().capped);
    };
    {
        SCOPED_TRACE("monthly to clear sky");
        expectSame(conversion::againstReference(monthly, site), clearSky);
    }
    {
        SCOPED_TRACE("clear sky to monthly");
        expectSame(conversion::againstReference(clearSky, std::nullopt), monthly);
    }
}

} // namespace

#ifndef _WIN32
// An output that another file took the place of while the run waited for another run's turn is replaced
// only when it is one of ours: the run checks again, under the pair's lock, what it checked before.
TEST_F(ConversionRun, AnOutputReplacedWhileTheRunWaitsIsCheckedAgain) {
    struct Row {
        const char* name;
        const char* movedIn; // the file moved to cloudcover.csv during the wait
        bool replaced;
    };
    const Row rows[] = {
        {"notes of the user's", "notes.txt", false},
        {"the input itself", "in.csv", false},
        {"an earlier cloud cover file", "earlier.csv", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in.csv"), kTwoDays);
        testsupport::writeFile(dir.file("notes.txt"), "my notes");
        testsupport::writeFile(dir.file("earlier.csv"), "#cloud,daily,fraction\r\n");
        conversion::runConversion(dir.file("in.csv"), dir.dir(), "cloudcover.csv");
        const std::string moved = testsupport::readFile(dir.file(row.movedIn));
        // Another run's turn: its lock held by this process through a description of its own.
        int holder = ::open(dir.file(".cloudcover.csv.cloudcover-lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        platform::setPairWait({.noticeAfter = {},
                               .limit = std::chrono::seconds(30),
                               .onWaiting = [&](const std::string&, const std::string&, std::uint64_t) {
                                   std::filesystem::rename(dir.file(row.movedIn), dir.file("cloudcover.csv"));
                                   ::close(std::exchange(holder, -1));
                               }});
        std::string outcome = "replaced";
        try {
            conversion::runConversion(dir.file("in.csv"), dir.dir(), "cloudcover.csv");
        } catch (const platform::Exception& error) {
            outcome = error.what();
        }
        platform::setPairWait({});
        if (holder >= 0) ::close(holder);
        EXPECT_EQ(outcome, row.replaced
                               ? "replaced"
                               : "Cannot create file \"" + dir.file("cloudcover.csv") +
                                     "\". It changed while this run waited for its turn and is not a "
                                     "cloudcover output now, so nothing was written: look at it, then "
                                     "run again");
        if (!row.replaced) {
            EXPECT_EQ(testsupport::readFile(dir.file("cloudcover.csv")), moved);
        }
    }
}
#endif
