#include "Converter.h"
#include "FolderEntries.h"
#include "Portability.h"
#include "TestFiles.h"
#include "TestUsers.h"
#include "platform/ReplaceFaults.h"
#if CLOUDCOVER_TESTS_WITH_LIBZIP
#include "ZipFiles.h"
#include "platform/ReplaceFaults.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testsupport::TempDir;

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;      // without the warnings
    std::string warnings; // "INPUT: warning: ..." lines, which the small inputs here all give
};

Result run(const std::vector<std::string>& arguments, bool progress = false) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = cli::runConverter(arguments, out, err, progress);
    Result result{code, out.str(), {}, {}};
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        const std::size_t warning = line.find(": warning: ");
        if (warning == std::string::npos) {
            result.err += line + "\n";
            continue;
        }
        // A progress line before it ends at its carriage return.
        const std::size_t start =
            line.rfind('\r', warning) == std::string::npos ? 0 : line.rfind('\r', warning) + 1;
        result.err += line.substr(0, start);
        result.warnings += line.substr(start) + "\n";
    }
    return result;
}

const std::string kInput = testsupport::crlfLines({"h", "X,Y,2020,3,1,10", "X,Y,2020,3,2,20"});

std::string withFolder(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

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
    for (const char* folder : {"good", "short", "empty", "month", "folder.csv"})
        std::filesystem::create_directory(dir.file(folder));
    testsupport::writeFile(dir.file("good/in.csv"), kInput);
    testsupport::writeFile(dir.file("short/in.csv"), "h\r\nX,Y,2020,3,1,10\r\n");
    testsupport::writeFile(dir.file("empty/in.csv"), "");
    testsupport::writeFile(
        dir.file("month/in.csv"),
        testsupport::crlfLines({"h", "X,Y,2020,3,1,10", "X,Y,2020,3,2,20", "X,Y,2020,13,3,5"}));
    const std::string missing = dir.file("missing.csv");
    const std::string folder = dir.file("folder.csv");
    const Result result = run({missing, folder, dir.file("short/in.csv"), dir.file("empty/in.csv"),
                               dir.file("month/in.csv"), dir.file("good/in.csv")});
    EXPECT_EQ(result.code, 1);
    // A file too short is told in the list's words, which the window shows alone, and then in plain ones.
    const std::string tooShort = " (the file has fewer than three lines: a header line and at least two "
                                 "days are needed; check that the download is complete)\n";
    EXPECT_EQ(result.err, missing + ": No such file\n" + folder + ": Is a directory\n" +
                              dir.file("short/in.csv") +
                              ": List index out of bounds (2).  TStringList range is 0..1" + tooShort +
                              dir.file("empty/in.csv") +
                              ": List index out of bounds (2).  TStringList is empty" + tooShort +
                              // an error a line caused names it as compilers do
                              dir.file("month/in.csv") + ":4: Invalid month 13 in line 4\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("good/cloudcover.csv"))); // the good one still converted
    EXPECT_FALSE(std::filesystem::exists(dir.file("month/cloudcover.csv")));
}

TEST(Converter, UsageErrorsAndInformation) {
    struct Row {
        std::vector<std::string> arguments;
        int code;
        std::string outStart;
        std::string errStart;
    };
    const Row rows[] = {
        {{}, 2, "", "cloudcover-convert: no input file given"},
        {{"--bogus", "x.csv"}, 2, "", "cloudcover-convert: unknown option '--bogus'"},
        {{"x.csv", "--name"}, 2, "", "cloudcover-convert: option '--name' needs a value"},
        {{"--name=", "x.csv"}, 2, "", "cloudcover-convert: The output name is empty\n"},
        {{"--name", "..", "x.csv"}, 2, "", "cloudcover-convert: The output name \"..\" is not a file name\n"},
        {{"--name", "../escape.csv", "x.csv"},
         2,
         "",
         "cloudcover-convert: The output name \"../escape.csv\" must not contain a folder separator\n"},
        {{"--name", "{stem}", "d/.."}, // the stem of ".." is "."
         2,
         "",
         "cloudcover-convert: d/..: The output name \".\" is not a file name\n"},
        {{"--name", "{stem}", "a.csv", "e/..", "b.csv", "d/.."}, // planned side by side, said in input order
         2,
         "",
         "cloudcover-convert: e/..: The output name \".\" is not a file name\n"},
        {{"--help"}, 0, "Usage: cloudcover-convert [--name NAME] [--output-dir DIR] [--plot FILE]", ""},
        {{"--jobs", "0", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--jobs' needs a number from 1 to 1024, not '0'\n"},
        {{"--jobs=2.5", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--jobs' needs a whole number, not '2.5'\n"},
        {{"--output-dir", "no such folder", "x.csv"},
         2,
         "",
         "cloudcover-convert: the output folder 'no such folder' is not an existing folder\n"},
        {{"x.csv", "--output-dir"}, 2, "", "cloudcover-convert: option '--output-dir' needs a value"},
        {{"--plot", "chart.svg", "a.csv", "b.csv"}, // which input's chart would it be?
         2,
         "",
         "cloudcover-convert: one plot file 'chart.svg' for 2 inputs: put {stem} in its name, for example "
         "--plot '{stem}.svg'\n"},
        {{"--plot", "chart.jpg", "x.csv"},
         2,
         "",
         "cloudcover-convert: the plot file 'chart.jpg' must end in .svg, .png or .pdf\n"},
        {{"x.csv", "--plot"}, 2, "", "cloudcover-convert: option '--plot' needs a value"},
        {{"--version"}, 0, "cloudcover-convert ", ""},
        {{"--reference", "sunny", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--reference' takes monthly or clear-sky, not 'sunny'\n"},
        {{"--latitude", "95", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--latitude' needs a number from -90 to 90, not '95'\n"},
        {{"--latitude=-31,9", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--latitude' needs a number from -90 to 90, not '-31,9'\n"},
        {{"--elevation", "high", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--elevation' needs a number from -500 to 9000, not 'high'\n"},
        {{"x.csv", "--latitude"}, 2, "", "cloudcover-convert: option '--latitude' needs a value"},
        {{"--wait", "-1", "x.csv"},
         2,
         "",
         "cloudcover-convert: option '--wait' needs a number from 0 to 86400, not '-1'\n"},
        {{"x.csv", "--wait"}, 2, "", "cloudcover-convert: option '--wait' needs a value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const Result result = run(row.arguments);
        EXPECT_EQ(result.code, row.code);
        EXPECT_TRUE(result.out.starts_with(row.outStart)) << result.out;
        EXPECT_TRUE(result.err.starts_with(row.errStart)) << result.err;
    }
}

// The clear-sky reference divides each day by its own clear-sky exposure at the station (FAO-56 eq. 37),
// here 20 degrees south as in the paper's example 8; the expected fractions were worked out by hand from
// the paper's equations.
TEST(Converter, ClearSkyReferenceTakesThePlaceFromTheNoteOrTheCommandLine) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* note; // beside the input; none when null
        std::vector<std::string> fractions;
    };
    const Row rows[] = {
        {"latitude and height from the note",
         {},
         "Latitude (decimal degrees, south negative): -20\nHeight of station above mean sea level (metres): "
         "100\n",
         {"0.496", "0.822", "1.000"}},
        {"the command line before the note",
         {"--elevation", "0"},
         "Latitude (decimal degrees, south negative): -20\nHeight of station above mean sea level (metres): "
         "100\n",
         {"0.497", "0.824", "1.000"}},
        {"no note", {"--latitude", "-31.93", "--elevation=15.4"}, nullptr, {"0.579", "0.957", "1.000"}},
        {"a note without a height is at sea level", {}, "Latitude: -20\n", {"0.497", "0.824", "1.000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input =
            dir.write("S_Data.csv", testsupport::crlfLines({"h", "IDCJAC0016,1,2021,09,03,12.0",
                                                            "IDCJAC0016,1,2021,09,04,20.0",
                                                            "IDCJAC0016,1,2021,09,05,30.0"}));
        if (row.note) dir.write("S_Note.txt", row.note);
        std::vector<std::string> arguments{"--reference", "clear-sky"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back(input);
        const Result result = run(arguments);
        EXPECT_EQ(result.code, 0) << result.err;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < row.fractions.size(); ++i)
            lines.push_back(std::to_string(3 + i) + ",9,2021," + row.fractions[i]);
        std::string expected = "#cloud,daily,fraction\r\n";
        for (const std::string& line : lines)
            expected += line + "\r\n";
        EXPECT_EQ(testsupport::readFile(dir.file("cloudcover.csv")), expected);
    }

    // Without a latitude nothing is converted, not even the inputs that have one.
    TempDir dir;
    const std::string placed = dir.write("A_Data.csv", kInput);
    dir.write("A_Note.txt", "Latitude: -20\n");
    const std::string unplaced = dir.write("b.csv", kInput);
    const Result result = run({"--reference", "clear-sky", placed, unplaced});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err,
              "cloudcover-convert: " + unplaced +
                  ": '--reference clear-sky' needs the station's latitude; neither a note beside the input "
                  "nor the table of stations knows its station, so give it with --latitude and --elevation, "
                  "or in a file given with --stations (lines of 'number,latitude,height')\nTry "
                  "'cloudcover-convert --help' for more information.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("cloudcover.csv")));
}

// The first years of a station leave its references short of high days and cap many days: one warning
// sentence says why to doubt the fractions and what to do. The whole record, and the clear sky of one year,
// give none. The warnings go beside a conversion that succeeded.
TEST(Converter, WarnsWhenTheReferencesRestOnTooFewValues) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
    const std::string whole =
        testsupport::readFile(testsupport::utf8Of(shared / "bom/IDCJAC0016_009021_1800_Data.csv"));
    const std::string useClearSky = " The clear-sky reference reads this file better.\n";
    struct Row {
        int years; // from 1990 on; 0 for the whole record
        std::vector<std::string> options;
        std::string warning; // after "INPUT: warning: "
    };
    const Row rows[] = {
        {0, {}, ""},
        {1,
         {},
         "Only 1 year of data: 96% of days reach their month's reference and read as clear." + useClearSky},
        {5,
         {},
         "High days found for the reference: 19 of 20 in Jan, 14 of 20 in Aug, 19 of 20 in Sep, 17 of 20 in "
         "Oct, 19 of 20 in Dec; those months read clearer than they were." +
             useClearSky},
        {8,
         {},
         "17% of days reach their month's reference and read as clear: the references are too low for this "
         "record." +
             useClearSky},
        // The station's own clear sky needs no slots, and caps few days even in one year.
        {1, {"--reference", "clear-sky", "--latitude", "-31.93"}, ""},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.years) + " years " + std::to_string(row.options.size()));
        std::string text;
        std::istringstream lines(whole);
        for (std::string line; std::getline(lines, line);) {
            const int year = text.empty() ? 0 : std::atoi(line.c_str() + line.find(',', 11) + 1);
            if (row.years == 0 || year < 1990 + row.years) text += line + "\n";
        }
        const std::string folder = std::to_string(row.years) + "-" + std::to_string(row.options.size());
        std::filesystem::create_directories(dir.path() / folder);
        const std::string input = dir.file(folder + "/in.csv");
        testsupport::writeFile(input, text);
        std::vector<std::string> arguments = row.options;
        arguments.push_back(input);
        const Result result = run(arguments);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.warnings, row.warning.empty() ? "" : input + ": warning: " + row.warning);
    }
}

// The summary keeps the facts behind the warning for scripts.
TEST(Converter, SummaryCountsTheHighDaysOfAShortRecord) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty()) GTEST_SKIP() << "no shared data beside the project";
    const std::string whole =
        testsupport::readFile(testsupport::utf8Of(shared / "bom/IDCJAC0016_009021_1800_Data.csv"));
    std::string firstYear;
    std::istringstream lines(whole);
    for (std::string line; std::getline(lines, line);)
        if (firstYear.empty() || line.find(",1990,") != std::string::npos) firstYear += line + "\n";
    TempDir dir;
    const std::string yearInput = dir.write("in.csv", firstYear);
    const Result result = run({"--summary", yearInput});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(
        result.out.find(
            " slots_offered=27,24,22,22,27,22,25,20,24,26,22,26 slots_filled=8,9,8,9,12,5,9,8,5,7,6,6 "
            "months_with_empty_slots=1,2,3,4,5,6,7,8,9,10,11,12 capped_percent=96.2 mean_fraction=0.986 "
            "reference=monthly suspect_above_ra=0 suspect_below_kt=0 version="),
        std::string::npos) // the table knows where 009021 is
        << result.out;
}

// A day above its Ra, or below 0.03 of it, is marked in the details and counted in the summary; its value
// and fraction stay as they were. At 20 S early in September Ra is 32.2 to 33.0 MJ/m2.
TEST(Converter, MarksSuspectDaysInTheDetailsAndTheSummary) {
    struct Row {
        const char* line;
        const char* flag; // the details' last column
        const char* why;
    };
    const Row rows[] = {
        {"IDCJAC0016,1,2021,09,03,12.0", "no", "an ordinary day"},
        {"IDCJAC0016,1,2021,09,04,40.0", "above_ra", "above Ra (32.4): no sky gives it"},
        {"IDCJAC0016,1,2021,09,05,0.5", "below_kt", "a clearness index of 0.015"},
        {"IDCJAC0016,1,2021,09,06,1.0", "no", "just above 0.03 Ra (0.98)"},
        {"IDCJAC0016,1,2021,09,07,", "", "a gap day is filled, not measured"},
        {"IDCJAC0016,1,2021,09,08,0.1", "below_kt", "as Melbourne's 0.1 in midsummer"},
    };
    std::string text = "h\r\n";
    for (const Row& row : rows)
        text += std::string(row.line) + "\r\n";
    TempDir dir;
    const std::string input = dir.write("s.csv", text);
    const std::string before = testsupport::readFile(input);
    Result result = run({"--summary", "--latitude", "-20", "--details", dir.file("{stem}-days.csv"), input});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find(" suspect_above_ra=1 suspect_below_kt=2 version="), std::string::npos)
        << result.out;
    std::istringstream details(testsupport::readFile(dir.file("s-days.csv")));
    std::string line;
    std::getline(details, line);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(std::getline(details, line));
        line.pop_back(); // the CR
        EXPECT_EQ(line.substr(line.rfind(',') + 1), row.flag) << line;
    }
    // Without the details no day is kept: the run counts them as it goes.
    result = run({"--summary", "--latitude", "-20", input});
    EXPECT_NE(result.out.find(" suspect_above_ra=1 suspect_below_kt=2 version="), std::string::npos)
        << result.out;
    // Marked, never changed: the same outputs as a run without a latitude, which checks nothing.
    const std::string combined = testsupport::readFile(dir.file("Allcloudcover.csv"));
    result = run({"--summary", input});
    EXPECT_NE(result.out.find(" suspect_above_ra=unchecked suspect_below_kt=unchecked version="),
              std::string::npos)
        << result.out;
    EXPECT_EQ(testsupport::readFile(dir.file("Allcloudcover.csv")), combined);
    EXPECT_EQ(testsupport::readFile(input), before);
}

// The per-day table names every column with its unit in short words a script needs not quote, and leaves
// empty what is not known: the sun without a latitude, the sky of a filled day (its exposure is a month's
// mean), the suspect mark where nothing was checked. The values of every day were worked out apart from the
// program from FAO-56 eqs. 21-25, 34, 35 and 37 and Kasten-Czeplak.
TEST(Converter, DetailsNameEveryColumnAndItsUnit) {
    const std::string header =
        "date,station,reference,exposure_mj_m2,day_kind,capped,reference_mj_m2,fraction,ra_mj_m2,"
        "clear_sky_mj_m2,clearness_index,day_length_h,sunshine_h,cloud_oktas,cloud_fraction,suspect";
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"clear-sky reference with the sun's columns",
         {"--reference", "clear-sky", "--latitude", "-20", "--elevation", "100"},
         {header,
          "2021-09-03,000001,clear-sky,12.000,observed,0,24.210,0.496,32.194,24.210,0.373,11.666,2.864,7.119,"
          "0.890,no",
          "2021-09-04,000001,clear-sky,21.000,filled,0,24.340,0.863,32.368,24.340,,11.685,,,,",
          "2021-09-05,000001,clear-sky,30.000,observed,1,24.471,1.000,32.541,24.471,0.922,11.704,11.704,0."
          "000,"
          "0.000,no"}},
        {"monthly reference, a latitude known",
         {"--latitude", "-20", "--elevation", "100"},
         {header,
          "2021-09-03,000001,monthly,12.000,observed,1,1.500,1.000,32.194,24.210,0.373,11.666,2.864,7.119,0."
          "890,"
          "no",
          "2021-09-04,000001,monthly,21.000,filled,1,1.500,1.000,32.368,24.340,,11.685,,,,",
          "2021-09-05,000001,monthly,30.000,observed,1,1.500,1.000,32.541,24.471,0.922,11.704,11.704,0.000,"
          "0.000,no"}},
        {"no latitude, no sun, and the observed days not checked",
         {},
         {header, "2021-09-03,000001,monthly,12.000,observed,1,1.500,1.000,,,,,,,,",
          "2021-09-04,000001,monthly,21.000,filled,1,1.500,1.000,,,,,,,,",
          "2021-09-05,000001,monthly,30.000,observed,1,1.500,1.000,,,,,,,,"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input = dir.write(
            "s.csv", testsupport::crlfLines({"h", "IDCJAC0016,1,2021,09,03,12.0", "IDCJAC0016,1,2021,09,04,",
                                             "IDCJAC0016,1,2021,09,05,30.0"}));
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--details", dir.file("{stem}-days.csv"), input});
        const Result result = run(arguments);
        EXPECT_EQ(result.code, 0) << result.err;
        std::string expected;
        for (const std::string& line : row.lines)
            expected += line + "\r\n";
        EXPECT_EQ(testsupport::readFile(dir.file("s-days.csv")), expected);
    }
    // The details file is part of what a call writes: it may not be another output.
    TempDir dir;
    const std::string input = dir.write("s.csv", kInput);
    const Result result = run({"--details", dir.file("cloudcover.csv"), input});
    EXPECT_EQ(result.code, 2);
    EXPECT_NE(result.err.find("would be written"), std::string::npos) << result.err;
}

TEST(Converter, HelpShowsTheStemExampleAndTheMessageForms) {
    const std::string help = run({"--help"}).out;
    for (const char* text : {"cloudcover-convert --name '{stem}-cloudcover.csv' *.csv", "INPUT: message",
                             "INPUT:LINE: message", "  2  the command line was wrong"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

namespace {

struct ClashRow {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string err;
    std::vector<std::string> written; // besides the inputs
};

const std::string kNothingWritten =
    "cloudcover-convert: nothing was written; give each input its own output name, "
    "for example --name '{stem}-cloudcover.csv'\n";
// When a file of another option clashes, the advice names that option (and the pair's name if it clashes
// too).
const std::string kRenamePlot = "cloudcover-convert: nothing was written; give the --plot file a name that "
                                "no input and no other output of "
                                "the call has\n";
const std::string kRenameBoth =
    "cloudcover-convert: nothing was written; give each input its own output name, for example --name "
    "'{stem}-cloudcover.csv', and the --plot file a name that no input and no other output of the call has\n";

// Runs each row in a fresh folder of inputs (with links beside them when asked) and checks the messages
// and what is in the folder afterwards; "<dir>" stands for the folder.
void checkClashes(const std::vector<ClashRow>& rows, bool withLinks) {
    for (const ClashRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::vector<std::string> inputs = {"Allc.csv", "X_Data.csv", "X_Note.txt", "a-2.csv",
                                           "a.csv",    "b.csv",      "c.csv",      "d.csv",
                                           "e.csv",    "data.csv",   "data.svg"};
        for (const std::string& input : inputs)
            testsupport::writeFile(dir.file(input), kInput);
        testsupport::writeFile(dir.file("a.out"), "earlier");
        inputs.push_back("a.out");
        if (withLinks) {
            std::filesystem::create_directory_symlink(".", dir.file("link"));
            std::filesystem::create_symlink("a.out", dir.file("b.out"));
            std::filesystem::create_symlink("e.out", dir.file("d.out"));
            inputs.insert(inputs.end(), {"b.out -> a.out", "d.out -> e.out", "link -> ."});
        }
        std::vector<std::string> arguments = row.arguments;
        for (std::string& argument : arguments)
            argument = withFolder(argument, dir.dir());
        const Result result = run(arguments);
        EXPECT_EQ(result.code, row.code);
        EXPECT_EQ(result.err, withFolder(row.err, dir.dir()));
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink())
                entries.push_back(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
            else
                entries.push_back(name);
        }
        std::vector<std::string> expected = inputs;
        expected.insert(expected.end(), row.written.begin(), row.written.end());
        std::sort(entries.begin(), entries.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries, expected);
    }
}

} // namespace

// Inputs whose outputs would land on one file, or on another input, stop the call before anything is
// written.
TEST(Converter, ClashingOutputsWriteNothing) {
    const std::string& nothing = kNothingWritten;
    const std::vector<ClashRow> rows = {
        {"three stations in one folder",
         {"<dir>a.csv", "<dir>b.csv", "<dir>c.csv"},
         2,
         "cloudcover-convert: '<dir>cloudcover.csv' would be written by '<dir>a.csv', '<dir>b.csv' and "
         "'<dir>c.csv'\n"
         "cloudcover-convert: '<dir>Allcloudcover.csv' would be written by '<dir>a.csv', '<dir>b.csv' and "
         "'<dir>c.csv'\n" +
             nothing,
         {}},
        {"three stations, each with its own pair",
         {"--name", "{stem}-cloudcover.csv", "<dir>a.csv", "<dir>b.csv", "<dir>c.csv"},
         0,
         "",
         {"Alla-cloudcover.csv", "Allb-cloudcover.csv", "Allc-cloudcover.csv", "a-cloudcover.csv",
          "b-cloudcover.csv", "c-cloudcover.csv"}},
        {"one input given twice",
         {"--name", "x.csv", "<dir>a.csv", "<dir>a.csv"},
         2,
         "cloudcover-convert: '<dir>x.csv' would be written by '<dir>a.csv' and '<dir>a.csv'\n"
         "cloudcover-convert: '<dir>Allx.csv' would be written by '<dir>a.csv' and '<dir>a.csv'\n" +
             nothing,
         {}},
        {"one folder spelt two ways",
         {"--name", "x.csv", "<dir>a.csv", "<dir>./b.csv"},
         2,
         "cloudcover-convert: '<dir>x.csv' would be written by '<dir>a.csv' and '<dir>./b.csv'\n"
         "cloudcover-convert: '<dir>Allx.csv' would be written by '<dir>a.csv' and '<dir>./b.csv'\n" +
             nothing,
         {}},
        {"one input's combined file is another's cloud cover file",
         {"--name", "{stem}.out", "<dir>c.csv", "<dir>Allc.csv"},
         2,
         "cloudcover-convert: '<dir>Allc.out' would be written by '<dir>c.csv' and '<dir>Allc.csv'\n" +
             nothing,
         {}},
        {"an output that is another input",
         {"--name", "{stem}-2.csv", "<dir>a.csv", "<dir>a-2.csv"},
         2,
         "cloudcover-convert: '<dir>a.csv' would write '<dir>a-2.csv', which is the input '<dir>a-2.csv'\n" +
             nothing,
         {}},
        {"an output over its own input",
         {"--name", "a.csv", "<dir>a.csv"},
         2,
         "cloudcover-convert: '<dir>a.csv' would write '<dir>a.csv', which is the input '<dir>a.csv'\n" +
             nothing,
         {}},
        {"a plot over its own input",
         {"--plot", "<dir>data.svg", "<dir>data.svg"},
         2,
         "cloudcover-convert: '<dir>data.svg' would write '<dir>data.svg', which is the input "
         "'<dir>data.svg'\n" +
             kRenamePlot,
         {}},
        {"a plot over another input",
         {"--name", "{stem}-o.csv", "--plot", "<dir>dat{stem}.svg", "<dir>a.csv", "<dir>data.svg"},
         2,
         "cloudcover-convert: '<dir>a.csv' would write '<dir>data.svg', which is the input "
         "'<dir>data.svg'\n" +
             kRenamePlot,
         {}},
        {"a plot over the input's own cloud cover file",
         {"--name", "out.svg", "--plot", "<dir>out.svg", "<dir>a.csv"},
         2,
         "cloudcover-convert: '<dir>out.svg' would be written twice by '<dir>a.csv'\n" + kRenameBoth,
         {}},
        {"a plot over another input's cloud cover file",
         {"--name", "{stem}.svg", "--plot", "<dir>{stem}-2.svg", "<dir>a.csv", "<dir>a-2.csv"},
         2,
         "cloudcover-convert: '<dir>a-2.svg' would be written by '<dir>a.csv' and '<dir>a-2.csv'\n" +
             kRenameBoth,
         {}},
        {"a chart and a table on one file",
         {"--plot", "<dir>out.svg", "--details", "<dir>out.svg", "<dir>a.csv"},
         2,
         "cloudcover-convert: '<dir>out.svg' would be written twice by '<dir>a.csv'\n"
         "cloudcover-convert: nothing was written; give the --details file and the --plot file each a name "
         "that "
         "no input and no other output of the call has\n",
         {}},
        // Even with --force: the note is read for the station's details.
        {"details over the note read with the input",
         {"--force", "--details", "<dir>X_Note.txt", "<dir>X_Data.csv"},
         2,
         "cloudcover-convert: '<dir>X_Data.csv' would write '<dir>X_Note.txt', which is the note read with "
         "'<dir>X_Data.csv'\n"
         "cloudcover-convert: nothing was written; give the --details file a name that no input and no other "
         "output of the call has\n",
         {}},
        {"a missing input writes nothing, so it clashes with nothing",
         {"--name", "x.csv", "<dir>a.csv", "<dir>missing.csv"},
         1,
         "<dir>missing.csv: No such file\n",
         {"Allx.csv", "x.csv"}},

    };
    checkClashes(rows, false);
}

// The same where links lead to the clash.
TEST(Converter, ClashingOutputsThroughLinksWriteNothing) {
    SKIP_ON_WINDOWS("symbolic links, which the C++ library makes none of there");
    const std::string& nothing = kNothingWritten;
    const std::vector<ClashRow> rows = {
        {"one folder reached through a link",
         {"--name", "x.csv", "<dir>a.csv", "<dir>link/b.csv"},
         2,
         "cloudcover-convert: '<dir>x.csv' would be written by '<dir>a.csv' and '<dir>link/b.csv'\n"
         "cloudcover-convert: '<dir>Allx.csv' would be written by '<dir>a.csv' and '<dir>link/b.csv'\n" +
             nothing,
         {}},
        {"an existing output reached through a link",
         {"--name", "{stem}.out", "<dir>a.csv", "<dir>b.csv"},
         2,
         "cloudcover-convert: '<dir>a.out' would be written by '<dir>a.csv' and '<dir>b.csv'\n" + nothing,
         {}},
        {"an output not made yet, reached through a link",
         {"--name", "{stem}.out", "<dir>d.csv", "<dir>e.csv"},
         2,
         "cloudcover-convert: '<dir>d.out' would be written by '<dir>d.csv' and '<dir>e.csv'\n" + nothing,
         {}},
    };
    checkClashes(rows, true);
}

// Inputs named relative to the working folder, two spellings of one folder whose outputs are not made yet.
TEST(Converter, ClashingOutputsOfRelativeSpellingsWriteNothing) {
    struct Row {
        const char* name;
        std::vector<std::string> inputs;
    };
    const std::vector<Row> rows = {
        {"a name and ./", {"a.csv", "./b.csv"}},
        {"a name and the folder named from above", {"a.csv", "../j/b.csv"}},
        {"one input, two spellings", {"a.csv", "./a.csv"}},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("j"));
        testsupport::writeFile(dir.file("j/a.csv"), kInput);
        testsupport::writeFile(dir.file("j/b.csv"), kInput);
        std::filesystem::current_path(testsupport::pathOf(dir.file("j")));
        const Result result = run(row.inputs);
        std::filesystem::current_path(before);
        EXPECT_EQ(result.code, 2);
        EXPECT_NE(result.err.find("'cloudcover.csv' would be written by 'a.csv' and '" + row.inputs[1] + "'"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("j/cloudcover.csv")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("j/Allcloudcover.csv")));
    }
}

// An output folder the caller may not write is told in the system's words, and then where to go instead;
// another failure to create a file has no such advice. A pair that fails as a call of several inputs puts
// it in place, after the others were converted, is advised by its own errno too.
TEST(Converter, NoRightToWriteAdvisesAnotherFolder) {
    struct Row {
        const char* name;
        platform::ReplaceStep step;
        int error;
        bool several;      // in.csv and other.csv in one call, each with a pair of its own
        std::string after; // the words after "Cannot create file "<dir>in.out"."
    };
    const std::string elsewhere = " (write the files into a folder of yours with --output-dir DIR)";
    using platform::ReplaceStep;
    const std::vector<Row> rows = {
        {"no permission", ReplaceStep::Create, EACCES, false, " Permission denied" + elsewhere},
        {"not permitted", ReplaceStep::Create, EPERM, false, " Operation not permitted" + elsewhere},
        {"a read-only medium", ReplaceStep::Create, EROFS, false, " Read-only file system" + elsewhere},
        {"too many open files", ReplaceStep::Create, EMFILE, false, " Too many open files"},
        {"a rename refused in a call of several inputs", ReplaceStep::Rename, EACCES, true,
         " Permission denied" + elsewhere},
        {"a rename that failed otherwise in a call of several inputs", ReplaceStep::Rename, EIO, true,
         " Input/output error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        testsupport::writeFile(dir.file("in.csv"), kInput);
        testsupport::writeFile(dir.file("other.csv"), kInput);
        platform::setReplaceFaultHook([&row](ReplaceStep step, const std::string& path) {
            return step == row.step && std::filesystem::path(path).filename() == "in.out" ? row.error : 0;
        });
        std::vector<std::string> arguments{"--name", "{stem}.out", dir.file("in.csv")};
        if (row.several) arguments.push_back(dir.file("other.csv"));
        const Result result = run(arguments);
        platform::setReplaceFaultHook({});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, dir.file("in.csv") + ": Cannot create file \"" + dir.file("in.out") + "\"." +
                                  row.after + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("in.out")));
        EXPECT_EQ(std::filesystem::exists(dir.file("other.out")), row.several);
    }
}

TEST(Converter, ProgressOnlyForSeveralInputs) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    testsupport::writeFile(dir.file("a/one.csv"), kInput);
    testsupport::writeFile(dir.file("b/one.csv"), kInput);
    EXPECT_EQ(run({dir.file("a/one.csv")}, true).err, "");
    const Result several = run({dir.file("a/one.csv"), dir.file("b/one.csv")}, true);
    EXPECT_NE(several.err.find("[2/2] " + dir.file("b/one.csv")), std::string::npos);
}

// --summary prints one line of counts for each input, and nothing else on stdout, so a script can read it.
TEST(Converter, SummaryIsTheOneLineOfEachInput) {
    TempDir dir;
    testsupport::writeFile(dir.file("in.csv"), testsupport::crlfLines({"h", "X,Y,2020,3,1,10",
                                                                       "X,Y,2020,3,2,", "X,Y,2020,3,3,20"}));
    const Result result = run({"--summary", dir.file("in.csv")});
    EXPECT_EQ(result.code, 0);
    const std::string version = run({"--version"}).out.substr(std::string_view("cloudcover-convert ").size());
    EXPECT_EQ(result.out,
              "first=2020-03-01 last=2020-03-03 days=3 observed=2 filled=1 unfilled=0 novalue=0 "
              "capped=3 months_without_reference=none station_number=Y "
              "slots_offered=0,0,2,0,0,0,0,0,0,0,0,0 slots_filled=0,0,1,0,0,0,0,0,0,0,0,0 "
              "months_with_empty_slots=3 capped_percent=100.0 mean_fraction=1.000 reference=monthly "
              "suspect_above_ra=unchecked suspect_below_kt=unchecked version=" +
                  version.substr(0, version.size() - 1) + " input=" + dir.file("in.csv") + "\n");
}

#if CLOUDCOVER_TESTS_WITH_LIBZIP
// A download converts as it comes: an archive gives the very bytes its CSV gives, beside the archive,
// and the station named in its note reaches the summary.
TEST(Converter, ZipArchiveConvertsLikeItsCsv) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("csv"));
    std::filesystem::create_directory(dir.file("zip"));
    const std::string csv = "\xEF\xBB\xBF" + testsupport::crlfLines({"h", "X,Y,2020,3,1,10", "X,Y,2020,3,2,",
                                                                     "X,Y,2020,3,3,20", "X,Y,2020,4,1,7"});
    testsupport::writeFile(dir.file("csv/IDCJAC0016_000001_1800_Data.csv"), csv);
    testsupport::writeZip(dir.file("zip/IDCJAC0016_000001_1800.zip"),
                          {{"IDCJAC0016_000001_1800_Data.csv", csv},
                           {"IDCJAC0016_000001_1800_Note.txt",
                            "Station details\r\nStation name: TEST HILL\r\nBureau of Meteorology station "
                            "number: 000001\r\n"}});
    const Result plain = run({dir.file("csv/IDCJAC0016_000001_1800_Data.csv")});
    const Result zipped = run({"--summary", dir.file("zip/IDCJAC0016_000001_1800.zip")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(zipped.code, 0) << zipped.err;
    for (const char* name : {"cloudcover.csv", "Allcloudcover.csv"})
        EXPECT_EQ(testsupport::readFile(dir.file(std::string("zip/") + name)),
                  testsupport::readFile(dir.file(std::string("csv/") + name)))
            << name;
    EXPECT_NE(zipped.out.find(" station_number=000001 station_name=TEST_HILL slots_offered="),
              std::string::npos)
        << zipped.out;

    // A refused archive writes nothing and says why.
    testsupport::writeZip(dir.file("zip/empty.zip"), {{"readme.txt", "no data"}});
    const Result refused = run({dir.file("zip/empty.zip")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, dir.file("zip/empty.zip") + ": The archive holds no CSV file\n");

    // The clear-sky reference finds the station's place in the archive's note, as in a note beside a CSV.
    testsupport::writeZip(
        dir.file("zip/S.zip"),
        {{"S_Data.csv",
          testsupport::crlfLines({"h", "IDCJAC0016,1,2021,09,03,12.0", "IDCJAC0016,1,2021,09,04,20.0",
                                  "IDCJAC0016,1,2021,09,05,30.0"})},
         {"S_Note.txt", "Latitude (decimal degrees, south negative): -20\nHeight of station "
                        "above mean sea level (metres): 100\n"}});
    const Result clearSky = run({"--reference", "clear-sky", "--name", "clear.csv", dir.file("zip/S.zip")});
    EXPECT_EQ(clearSky.code, 0) << clearSky.err;
    EXPECT_EQ(testsupport::readFile(dir.file("zip/clear.csv")),
              "#cloud,daily,fraction\r\n3,9,2021,0.496\r\n4,9,2021,0.822\r\n5,9,2021,1.000\r\n");
}
#else
// A build without libzip refuses archives; ConversionTest says how.
TEST(Converter, ZipArchiveConvertsLikeItsCsv) {
    GTEST_SKIP() << "Built without libzip (as for Windows), so no archive to convert";
}
#endif

// --output-dir gathers the pairs of inputs from several folders in one folder, under the same plan.
TEST(Converter, OutputFolderTakesThePairs) {
    TempDir dir;
    for (const char* folder : {"a", "b", "out"})
        std::filesystem::create_directory(dir.file(folder));
    testsupport::writeFile(dir.file("a/one.csv"), kInput);
    testsupport::writeFile(dir.file("b/two.csv"), kInput);
    const Result result = run({"--output-dir", dir.file("out"), "--name", "{stem}-cc.csv",
                               dir.file("a/one.csv"), dir.file("b/two.csv")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, dir.file("a/one.csv") + ": wrote " + dir.file("out/one-cc.csv") + " and " +
                              dir.file("out/Allone-cc.csv") + "\n" + dir.file("b/two.csv") + ": wrote " +
                              dir.file("out/two-cc.csv") + " and " + dir.file("out/Alltwo-cc.csv") + "\n");
    EXPECT_EQ(testsupport::readFile(dir.file("out/two-cc.csv")),
              testsupport::crlfLines({"#cloud,daily,fraction", "1,3,2020,1.000", "2,3,2020,1.000"}));

    // Two inputs of one name from two folders now meet in one: nothing is written.
    testsupport::writeFile(dir.file("b/one.csv"), kInput);
    const Result clash = run({"--output-dir=" + dir.file("out/"), "--name", "{stem}.csv",
                              dir.file("a/one.csv"), dir.file("b/one.csv")});
    EXPECT_EQ(clash.code, 2);
    EXPECT_EQ(clash.err.rfind("cloudcover-convert: '" + dir.file("out/one.csv") + "' would be written by '" +
                                  dir.file("a/one.csv") + "' and '" + dir.file("b/one.csv") + "'\n",
                              0),
              0u)
        << clash.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/one.csv")));
}

namespace {

// A stream whose reader has gone: every write fails, as on a full disk or a closed pipe.
class RefusingBuffer : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
};

} // namespace

// Results that never reach stdout, or errors that never reach stderr, are no success.
TEST(Converter, FailedWriteToAStreamIsAFailure) {
    TempDir dir;
    testsupport::writeFile(dir.file("in.csv"), kInput);
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        bool outFails;
        bool errFails;
        int code;
        std::string err;
    };
    const Row rows[] = {
        {"the summary to a full stdout",
         {"--summary", dir.file("in.csv")},
         true,
         false,
         1,
         "cloudcover-convert: the results could not be written to the standard output\n"},
        {"the wrote line to a full stdout",
         {dir.file("in.csv")},
         true,
         false,
         1,
         "cloudcover-convert: the results could not be written to the standard output\n"},
        {"the help to a full stdout",
         {"--help"},
         true,
         false,
         1,
         "cloudcover-convert: the results could not be written to the standard output\n"},
        {"an error to a full stderr", {dir.file("missing.csv")}, false, true, 1, ""},
        {"a usage error keeps its own code", {"--bogus"}, false, true, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RefusingBuffer refusing;
        std::ostringstream outText;
        std::ostringstream errText;
        std::ostream out(row.outFails ? static_cast<std::streambuf*>(&refusing) : outText.rdbuf());
        std::ostream err(row.errFails ? static_cast<std::streambuf*>(&refusing) : errText.rdbuf());
        EXPECT_EQ(cli::runConverter(row.arguments, out, err, false), row.code);
        // A warning about the input may come first; the failed stream is said last.
        EXPECT_TRUE(errText.str().ends_with(row.err)) << errText.str();
    }
}

// cloudcover-convert on hostile inputs: one line "INPUT: message" on stderr for each failure, exit
// code 1, and the inputs that can be converted still are.
namespace {

using testsupport::TempDir;

namespace fs = std::filesystem;

const std::string kTwoDays = "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n";

TEST(Converter, ReportsEachHostileInputOnItsOwnLine) {
    TempDir folder;
    fs::create_directories(folder.file("good"));
    fs::create_directories(folder.file("folder.csv"));
    fs::create_directories(folder.file("short"));
    const std::string good = folder.write("good/in.csv", kTwoDays);
    const std::string shortFile = folder.write("short/in.csv", "h\nX,Y,2020,3,1,10\n");
    const std::string missing = folder.file("missing.csv");
    const std::string asFolder = folder.file("folder.csv");

    std::vector<std::string> arguments = {missing, asFolder, shortFile, good};
    std::string expectedErrors =
        missing + ": No such file\n" + asFolder + ": Is a directory\n" + shortFile +
        ": List index out of bounds (2).  TStringList range is 0..1 (the file has fewer than three lines: a "
        "header line and at least two days are needed; check that the download is complete)\n" +
        // two days give a reference worth doubting, which is said but is no failure
        good +
        ": warning: Only 2 days of data: 100% of days reach their month's reference and read as clear. The "
        "clear-sky reference reads this file better.\n";
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runConverter(arguments, out, err, false), cli::kExitConversionFailed);
    EXPECT_EQ(err.str(), expectedErrors);
    EXPECT_EQ(out.str(), good + ": wrote " + folder.file("good/cloudcover.csv") + " and " +
                             folder.file("good/Allcloudcover.csv") + "\n");
    EXPECT_TRUE(fs::is_regular_file(folder.file("good/Allcloudcover.csv")));
    EXPECT_FALSE(fs::exists(folder.file("short/cloudcover.csv")));
}

// An output that is there and is no regular file (a folder, a pipe, a device) cannot be replaced: the plan
// refuses it, whichever option names it, before the first file of the call is written, --force or not.
TEST(Converter, OutputsThatAreNoRegularFileStopThePlan) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string made; // the file in the way, in the folder
        enum { Folder, Pipe, Device } kind;
        std::string refused; // after "Cannot create file "<dir>"
    };
    const Row rows[] = {
        {"a pipe as the monthly table",
         {"--force", "--monthly", "<dir>m.csv"},
         "m.csv",
         Row::Pipe,
         "m.csv\". It is not a regular file"},
        {"a pipe as one input's own monthly table, the other input's fine",
         {"--monthly", "<dir>{stem}-m.csv"},
         "b-m.csv",
         Row::Pipe,
         "b-m.csv\". It is not a regular file"},
        {"a folder as the details", {"--details", "<dir>d"}, "d", Row::Folder, "d\". Is a directory"},
        {"a folder as the plot",
         {"--plot", "<dir>{stem}.svg"},
         "a.svg",
         Row::Folder,
         "a.svg\". Is a directory"},
        {"a pipe as the plot",
         {"--plot", "<dir>{stem}.png"},
         "a.png",
         Row::Pipe,
         "a.png\". It is not a regular file"},
        {"a folder as the combined file",
         {"--name", "{stem}-c.csv"},
         "Allb-c.csv",
         Row::Folder,
         "Allb-c.csv\". Is a directory"},
        // Where devices sit in folders and links lead to them.
        {"a link to a device as the details",
         {"--force", "--details", "<dir>full.csv"},
         "full.csv",
         Row::Device,
         "full.csv\". It is not a regular file"},
        {"a link to a device as the cloud cover file",
         {"--name", "{stem}-c.csv"},
         "b-c.csv",
         Row::Device,
         "b-c.csv\". It is not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.kind != Row::Folder && testsupport::kOnWindows) continue; // no pipes, no devices
        if (row.kind == Row::Device && !fs::exists("/dev/full")) continue;
        TempDir folder;
        const std::string a = folder.write("a.csv", kTwoDays);
        const std::string b = folder.write("b.csv", kTwoDays);
        const std::string made = folder.file(row.made);
        if (row.kind == Row::Folder) fs::create_directory(made);
        if (row.kind == Row::Pipe) {
            ASSERT_TRUE(testsupport::makeFifo(made));
        }
        if (row.kind == Row::Device) fs::create_symlink("/dev/full", made);
        const std::vector<std::string> before = testsupport::folderEntries(folder.path());
        // Each input its own pair, unless the row names them.
        std::vector<std::string> arguments = {"--name", "{stem}-cc.csv"};
        for (const std::string& option : row.options)
            arguments.push_back(withFolder(option, folder.dir()));
        arguments.push_back(a);
        arguments.push_back(b);
        const Result result = run(arguments);
        EXPECT_EQ(result.code, cli::kExitUsage);
        EXPECT_EQ(result.err, "cloudcover-convert: Cannot create file \"" + folder.dir() + row.refused +
                                  "\ncloudcover-convert: nothing was written\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), before);
    }
}

} // namespace

namespace {

// Names come from whoever made the files: every line the converter prints shows a line break or an
// escape in one as '?', so that it neither splits the line nor drives the terminal.
TEST(Converter, OutsideNamesCannotSplitALineOrDriveTheTerminal) {
    SKIP_ON_WINDOWS("file names with control characters, which Windows refuses");
    TempDir folder;
    const std::string broken = folder.write("a\nb.csv", kTwoDays);
    const std::string escape = folder.write("c\x1B[31m.csv", "h\n");
    // C1 controls: CSI and OSC as UTF-8 characters, then raw CSI and NEL bytes outside UTF-8; a letter
    // beyond ASCII stays as it is.
    const std::string c1 = folder.write("d\xC2\x9B[31m\xC2\x9D\x9B\x85\xC3\xA9.csv", kTwoDays);
    const std::string dir = folder.dir();
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    const Row rows[] = {
        {"the line of the files written",
         {"--name", "{stem}-o.csv", broken},
         dir + "a?b.csv: wrote " + dir + "a?b-o.csv and " + dir + "Alla?b-o.csv\n",
         ""},
        {"the summary", {"--summary", "--name", "{stem}-o.csv", broken}, "input=" + dir + "a?b.csv\n", ""},
        {"an error",
         {escape},
         "",
         dir +
             "c?[31m.csv: List index out of bounds (2).  TStringList range is 0..0 (the file has fewer than "
             "three lines: a header line and at least two days are needed; check that the download is "
             "complete)\n"},
        {"a clash",
         {broken, escape},
         "",
         "cloudcover-convert: '" + dir + "cloudcover.csv' would be written by '" + dir + "a?b.csv' and '" +
             dir + "c?[31m.csv'\n"},
        {"C1 controls in the summary",
         {"--summary", "--name", "{stem}-o.csv", c1},
         "input=" + dir + "d?[31m???\xC3\xA9.csv\n",
         ""},
        {"C1 controls in the line of the files written and in a warning",
         {"--name", "x.csv", c1},
         dir + "d?[31m???\xC3\xA9.csv: wrote " + dir + "x.csv and " + dir + "Allx.csv\n",
         dir + "d?[31m???\xC3\xA9.csv: warning: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out;
        std::ostringstream err;
        cli::runConverter(row.arguments, out, err, false);
        EXPECT_TRUE(out.str().ends_with(row.out)) << out.str();
        EXPECT_TRUE(err.str().starts_with(row.err)) << err.str();
    }
}

} // namespace

namespace {

// A station's download: its number in the second field of every data line.
std::string stationFile(const std::string& number, const std::string& month = "03") {
    return testsupport::crlfLines(
        {"Product code,Bureau of Meteorology station number,Year,Month,Day,Exposure",
         "IDCJAC0016," + number + ",2020," + month + ",1,10",
         "IDCJAC0016," + number + ",2020," + month + ",2,20",
         "IDCJAC0016," + number + ",2020," + month + ",21,15"});
}

// A folder of downloads without their notes: each station takes its own place from the table, or from the
// user's stations file, in one call; a station nobody knows is refused by its number and nothing is written.
TEST(Converter, ClearSkyReferenceTakesEachStationsPlaceFromTheTable) {
    const char* const numbers[] = {"009021", "040913", "066062", "072150", "086338",
                                   "070351", "023034", "014015", "094029"};
    TempDir dir;
    std::vector<std::string> arguments = {"--reference", "clear-sky", "--summary", "--name", "{stem}-cc.csv"};
    for (const char* number : numbers)
        arguments.push_back(
            dir.write(std::string("IDCJAC0016_") + number + "_1800_Data.csv", stationFile(number)));
    const Result result = run(arguments);
    ASSERT_EQ(result.code, 0) << result.err;
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        EXPECT_NE(result.out.find(std::string("station_number=") + number), std::string::npos);
        EXPECT_TRUE(
            std::filesystem::exists(dir.file(std::string("IDCJAC0016_") + number + "_1800_Data-cc.csv")));
    }
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 9);
    EXPECT_NE(
        result.out.find("station_number=009021 latitude=-31.9275 latitude_source=table longitude=115.9764 "
                        "elevation=15.4 elevation_source=table station_name=PERTH_AIRPORT "),
        std::string::npos);

    // The user's file overrides the table and adds a station it lacks.
    const std::string unknown = dir.write("IDCJAC0016_999999_1800_Data.csv", stationFile("999999"));
    const std::string mine =
        dir.write("mine.txt", "number,latitude,height,name\n999999,-20,5,MY HILL\n9021,-32.5,9\n");
    const Result withFile = run({"--reference", "clear-sky", "--summary", "--stations", mine, "--name",
                                 "{stem}-cc.csv", arguments[5], unknown});
    ASSERT_EQ(withFile.code, 0) << withFile.err;
    EXPECT_NE(
        withFile.out.find("station_number=009021 latitude=-32.5 latitude_source=stations-file elevation=9 "
                          "elevation_source=stations-file station_name=PERTH_AIRPORT "),
        std::string::npos)
        << withFile.out;
    EXPECT_NE(
        withFile.out.find("station_number=999999 latitude=-20 latitude_source=stations-file elevation=5 "
                          "elevation_source=stations-file station_name=MY_HILL "),
        std::string::npos)
        << withFile.out;

    // Without it, the unknown station stops the call before anything is written.
    std::filesystem::remove(dir.file("IDCJAC0016_009021_1800_Data-cc.csv"));
    const Result refused =
        run({"--reference", "clear-sky", "--name", "{stem}-cc.csv", arguments[5], unknown});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err,
              "cloudcover-convert: " + unknown +
                  ": '--reference clear-sky' needs the station's latitude; neither a note beside "
                  "the input nor the table of stations knows station 999999, so give it with "
                  "--latitude and --elevation, or in a file given with --stations (lines of "
                  "'number,latitude,height')\nTry 'cloudcover-convert --help' for more "
                  "information.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("IDCJAC0016_009021_1800_Data-cc.csv")));

    const Result badFile = run({"--stations", dir.write("bad.txt", "9021,-31.9\n"), arguments[5]});
    EXPECT_EQ(badFile.code, 2);
    EXPECT_EQ(badFile.err, "cloudcover-convert: " + dir.file("bad.txt") +
                               ":1: a station needs its number, latitude and height: "
                               "'number,latitude,height[,name]'\nTry 'cloudcover-convert --help' for more "
                               "information.\n");
}

// Every file in the folder and its bytes.
std::map<std::string, std::string> folderContents(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = testsupport::readFile(testsupport::utf8Of(entry.path()));
    return files;
}

} // namespace

#ifndef _WIN32
// An existing output that this user may not read cannot be told as ours or not: the call says so, rather
// than that the file is someone else's.
TEST(Converter, AnOutputThatCannotBeReadIsNotCalledForeign) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "a file another user may not read takes root";
    const testsupport::User user = testsupport::testUser("cloudcover-atk");
    ASSERT_NE(user.uid, 0u);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.dir().c_str(), 0777), 0);
    testsupport::writeFile(dir.file("A.csv"), stationFile("009021"));
    testsupport::writeFile(dir.file("cloudcover.csv"), "#cloud,daily,fraction\r\n");
    ASSERT_EQ(::chmod(dir.file("cloudcover.csv").c_str(), 0600), 0);
    const std::string err = testsupport::runAs(user, [&] { return run({dir.file("A.csv")}).err; });
    EXPECT_EQ(
        err,
        "cloudcover-convert: \"" + dir.file("cloudcover.csv") +
            "\" exists and cannot be read to tell whether it is a cloudcover output (Permission denied); "
            "nothing was written (ask its owner, or add --force to replace it)\n");
    EXPECT_EQ(testsupport::readFile(dir.file("cloudcover.csv")), "#cloud,daily,fraction\r\n");
}

// Another user's output in a folder that everyone may write (as /tmp) cannot be replaced, whether its mode
// lets this user write into it or not, the pair's first file or its second: the error says whose it is
// and where to write instead, and the folder is left exactly as it was, no hidden file made in it.
TEST(Converter, AnotherUsersOutputInASharedFolderSaysWhose) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "files of two other users take root";
    const testsupport::User owner = testsupport::testUser("cloudcover-vic");
    const testsupport::User user = testsupport::testUser("cloudcover-atk");
    ASSERT_NE(owner.uid, 0u);
    ASSERT_NE(user.uid, 0u);
    struct Row {
        const char* name;
        const char* foreign; // the output that is the other user's; the other one is the user's own
        ::mode_t mode;
        const char* reason;
    };
    const Row rows[] = {
        {"a file only its owner may write", "cloudcover.csv", 0644, "Permission denied"},
        {"a file everyone may write, which the folder still keeps for its owner", "cloudcover.csv", 0666,
         "Operation not permitted"},
        {"the combined file, only its owner may write", "Allcloudcover.csv", 0644, "Permission denied"},
        {"the combined file, everyone may write", "Allcloudcover.csv", 0666, "Operation not permitted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.dir().c_str(), 01777), 0);
        testsupport::writeFile(dir.file("A.csv"), stationFile("009021"));
        for (const char* name : {"cloudcover.csv", "Allcloudcover.csv"}) {
            testsupport::writeFile(dir.file(name), "#cloud,daily,fraction\r\n");
            const testsupport::User& of = std::string(name) == row.foreign ? owner : user;
            ASSERT_EQ(::chown(dir.file(name).c_str(), of.uid, of.gid), 0);
        }
        ASSERT_EQ(::chmod(dir.file(row.foreign).c_str(), row.mode), 0);
        const std::map<std::string, std::string> before = folderContents(dir);
        const std::string err = testsupport::runAs(user, [&] {
            return run({"--force", dir.file("A.csv")}).err;
        });
        EXPECT_EQ(err, dir.file("A.csv") + ": Cannot create file \"" + dir.file(row.foreign) + "\". " +
                           row.reason + ": \"" + row.foreign +
                           "\" belongs to cloudcover-vic, and in this folder, which everyone may write, only "
                           "a file's owner may replace it (write the files into a folder of yours with "
                           "--output-dir DIR)\n");
        EXPECT_EQ(folderContents(dir), before);
    }
}
#endif

// An ordinary typing slip (a value forgotten, an input named where an output belongs, a place meant for
// one station) stops the call before anything is read or written, and says what to do.
TEST(Converter, AnUnambiguousPrefixIsTheOptionItStarts) {
    TempDir dir;
    dir.write("in.csv", kInput);
    const Result result = run({"--na", "march.csv", "--out=" + dir.dir(), "--sum", dir.file("in.csv")});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("first=2020-03-01 ")) << result.out;
    EXPECT_TRUE(std::filesystem::exists(dir.file("Allmarch.csv")));
}

TEST(Converter, ASlipCostsNoFile) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments; // "<dir>" stands for the folder of A.csv and B.csv
        std::string err;
    };
    const std::string notOurs =
        "\" exists and is not a cloudcover output; nothing was written (remove it, or "
        "add --force to replace it)\n";
    const std::string tryHelp = "Try 'cloudcover-convert --help' for more information.\n";
    const std::string longName(254, 'n');
    const std::vector<Row> rows = {
        {"--details without its value takes an input as the details file",
         {"--summary", "--details", "<dir>A.csv", "<dir>B.csv"},
         "cloudcover-convert: \"<dir>A.csv" + notOurs},
        {"--name without its value takes an input as the name",
         {"--name", "B.csv", "<dir>A.csv"},
         "cloudcover-convert: \"<dir>B.csv" + notOurs},
        {"an option where a value belongs",
         {"--details", "--reference", "clear-sky", "--latitude", "-31.93", "<dir>A.csv"},
         "cloudcover-convert: option '--details' needs a value\n" + tryHelp},
        {"an option with its value joined where a value belongs",
         {"--plot", "--name=x.csv", "<dir>A.csv"},
         "cloudcover-convert: option '--plot' needs a value\n" + tryHelp},
        {"a switch given a value",
         {"--summary=yes", "<dir>A.csv"},
         "cloudcover-convert: option '--summary' takes no value\n" + tryHelp},
        {"a misspelt option is named with the one meant",
         {"--nmae", "x.csv", "<dir>A.csv"},
         "cloudcover-convert: unknown option '--nmae'; did you mean '--name'?\n" + tryHelp},
        {"a blank name",
         {"--name", " ", "<dir>A.csv"},
         "cloudcover-convert: The output name \" \" is blank\n" + tryHelp},
        {"a name with a space at its end",
         {"--name", "cloud.csv ", "<dir>A.csv"},
         "cloudcover-convert: The output name \"cloud.csv \" must not begin or end with a space\n" + tryHelp},
        {"a name with a space at its start",
         {"--name= cloud.csv", "<dir>A.csv"},
         "cloudcover-convert: The output name \" cloud.csv\" must not begin or end with a space\n" + tryHelp},
        {"a placeholder in the wrong case",
         {"--name", "{Stem}-cc.csv", "<dir>A.csv"},
         "cloudcover-convert: The output name \"{Stem}-cc.csv\" holds {Stem}, which stands for nothing: only "
         "{stem} is replaced, by the input's file name without its extension\n" +
             tryHelp},
        {"a placeholder that stands for nothing in a table's path",
         {"--details", "<dir>{station}.csv", "<dir>A.csv"},
         "cloudcover-convert: The details file \"<dir>{station}.csv\" holds {station}, which stands for "
         "nothing: "
         "only {stem} is replaced, by the input's file name without its extension\n" +
             tryHelp},
        {"a placeholder that stands for nothing in the chart's path",
         {"--plot", "{stem}-{date}.svg", "<dir>A.csv"},
         "cloudcover-convert: The chart file \"{stem}-{date}.svg\" holds {date}, which stands for nothing: "
         "only {stem} is replaced, by the input's file name without its extension\n" +
             tryHelp},
        {"a prefix of an option where a value belongs",
         {"--details", "--ref", "clear-sky", "<dir>A.csv"},
         "cloudcover-convert: option '--details' needs a value\n" + tryHelp},
        {"one latitude for two stations",
         {"--reference", "clear-sky", "--latitude", "-31.93", "<dir>A.csv", "<dir>B.csv"},
         "cloudcover-convert: --latitude gives one station's place, but the inputs hold the stations 009021 "
         "and 040913: leave the option out where the note or the table of stations knows each station, give "
         "their places in a file with --stations, or run them one by one\n" +
             tryHelp},
        {"a name the file system cannot hold once All is put before it",
         {"--name", longName, "<dir>A.csv"},
         "cloudcover-convert: cannot write '<dir>All" + longName + "': the name \"All" +
             longName.substr(0, 37) +
             "...\" is 257 bytes long, and the file system takes at most 255; choose "
             "a shorter --name\n" +
             tryHelp},
        {"the clear-sky reference where the sun does not rise every day",
         {"--reference", "clear-sky", "--latitude=80", "<dir>A.csv"},
         "cloudcover-convert: <dir>A.csv: '--reference clear-sky' cannot be used at latitude 80: the sun "
         "does "
         "not rise there on some days of the year, which then have no clear-sky exposure; use the monthly "
         "reference\n" +
             tryHelp},
        {"--force never writes over an input",
         {"--force", "--name", "A.csv", "<dir>A.csv"},
         "cloudcover-convert: '<dir>A.csv' would write '<dir>A.csv', which is the input '<dir>A.csv'\n" +
             kNothingWritten},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("A.csv", stationFile("009021"));
        dir.write("B.csv", stationFile("040913"));
        const std::map<std::string, std::string> before = folderContents(dir);
        std::vector<std::string> arguments = row.arguments;
        for (std::string& argument : arguments)
            argument = withFolder(argument, dir.dir());
        const Result result = run(arguments);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err, withFolder(row.err, dir.dir()));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(folderContents(dir), before); // every file keeps its bytes, and none is added
    }
}

// What the plan may replace: the files this program writes (known by their first line, whatever their
// encoding, or by the mark of a figure) and empty files; --force also the rest.
TEST(Converter, ReplacesOnlyItsOwnOutputsUnlessForced) {
    struct Row {
        const char* name;
        std::string existing; // the bytes at cloudcover.csv before the call
        std::vector<std::string> options;
        int code;
    };
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string_view("#cloud,daily,fraction\r\n"))
        utf16 += {c, '\0'};
    const Row rows[] = {
        {"a cloud cover file", testsupport::crlfLines({"#cloud,daily,fraction", "1,3,2020,1.000"}), {}, 0},
        {"a cloud cover file in UTF-16, as a UTF-16 input gives", utf16, {}, 0},
        {"a cloud cover file with a UTF-8 mark", "\xEF\xBB\xBF#cloud,daily,fraction\n", {}, 0},
        {"a combined file", "#solar exposure-cloud cover,daily,fraction,fraction\r\n", {}, 0},
        {"a details file of an earlier version",
         "date (YYYY-MM-DD),exposure (MJ/m2),day kind,capped (1 = yes)\r\n",
         {},
         0},
        {"a details table", "date,station,reference,exposure_mj_m2,day_kind,capped\r\n", {}, 0},
        {"a monthly table", "month,station,reference,days,observed,filled\r\n", {}, 0},
        {"someone's table of dates", "date,station,value\r\n", {}, 2},
        {"an SVG figure of ours", "<?xml version=\"1.0\"?>\n<!-- made by cloudcover -->\n<svg/>", {}, 0},
        {"an empty file", "", {}, 0},
        {"a station file", stationFile("009021"), {}, 2},
        {"a station file, forced", stationFile("009021"), {"--force"}, 0},
        {"notes", "my notes\n", {}, 2},
        {"a header with more after it", "#cloud,daily,fraction,notes\r\n", {}, 2},
        {"an SVG of someone else's", "<?xml version=\"1.0\"?>\n<svg/>", {}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input = dir.write("A.csv", stationFile("009021"));
        dir.write("cloudcover.csv", row.existing);
        std::vector<std::string> arguments = row.options;
        arguments.push_back(input);
        const Result result = run(arguments);
        EXPECT_EQ(result.code, row.code) << result.err;
        const std::string after = testsupport::readFile(dir.file("cloudcover.csv"));
        if (row.code == 0)
            EXPECT_TRUE(after.starts_with("#cloud,daily,fraction\r\n1,3,2020,")) << after;
        else
            EXPECT_EQ(after, row.existing);
    }
}

// Earlier results picked up by a glob are left out of the inputs and replaced, so --help's example works
// every time; given alone, such a file is refused as an input with its reason. The line of the files
// written names each of them, and several downloads of one station take one latitude.
TEST(Converter, ARunOverItsOwnResultsRunsAgain) {
    TempDir dir;
    const std::string first = dir.write("A.csv", stationFile("009021"));
    const std::string second = dir.write("A2.csv", stationFile("009021", "04"));
    const std::vector<std::string> options = {"--latitude", "-31.93", "--name", "{stem}-cc.csv",
                                              "--details=" + dir.file("{stem}-days.csv")};
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {first, second});
    Result result = run(arguments);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto wrote = [&](const std::string& stem) {
        return dir.file(stem + ".csv") + ": wrote " + dir.file(stem + "-cc.csv") + ", " +
               dir.file("All" + stem + "-cc.csv") + " and " + dir.file(stem + "-days.csv") + "\n";
    };
    EXPECT_EQ(result.out, wrote("A") + wrote("A2"));

    // The glob of a second run: every file of the folder, the outputs in its order.
    const std::map<std::string, std::string> before = folderContents(dir);
    arguments = options;
    for (const auto& [name, bytes] : before)
        arguments.push_back(dir.file(name));
    result = run(arguments);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "cloudcover-convert: left out 6 files that are cloudcover outputs: '" +
                              dir.file("A-cc.csv") + "', '" + dir.file("A-days.csv") + "', '" +
                              dir.file("A2-cc.csv") + "', '" + dir.file("A2-days.csv") + "', '" +
                              dir.file("AllA-cc.csv") + "' and 1 more\n");
    EXPECT_EQ(result.out, wrote("A") + wrote("A2"));
    EXPECT_EQ(folderContents(dir), before); // the same results again

    result = run({dir.file("A-cc.csv")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, dir.file("A-cc.csv") +
                              ": This is a cloud cover file written by this program, not a daily solar "
                              "exposure file\n");
    ASSERT_EQ(run({"--monthly", dir.file("months.csv"), first}).code, 0);
    result = run({"--name", "m.csv", dir.file("months.csv")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, dir.file("months.csv") +
                              ": This is a monthly table written by this program, not a daily solar "
                              "exposure file\n");
}

// No cell of the details holds an infinity or NAN, at a pole's night or its midnight sun: a day without
// extraterrestrial radiation leaves its ratios empty.
TEST(Converter, PolarDaysGiveNoInfinityInTheDetails) {
    for (const char* latitude : {"80", "89", "-89", "90"}) {
        SCOPED_TRACE(latitude);
        TempDir dir;
        const std::string input = dir.write(
            "s.csv", testsupport::crlfLines({"h", "IDCJAC0016,1,2021,12,20,0.5", "IDCJAC0016,1,2021,12,21,0",
                                             "IDCJAC0016,1,2021,12,22,3.0", "IDCJAC0016,1,2022,06,21,9.0",
                                             "IDCJAC0016,1,2022,06,22,0", "IDCJAC0016,1,2022,06,23,5.0"}));
        const Result result = run({"--latitude", latitude, "--details", dir.file("days.csv"), input});
        EXPECT_EQ(result.code, 0) << result.err;
        const std::string details = testsupport::readFile(dir.file("days.csv"));
        for (const char* bad : {"INF", "NAN", "inf", "nan"})
            EXPECT_EQ(details.find(bad), std::string::npos) << details;
        // One day of each pole's winter: no sun, so no clearness index, sunshine or oktas, and an exposure
        // there is marked as above its Ra.
        const std::string night =
            latitude[0] == '-' ? "2022-06-21,000001,monthly,9.000" : "2021-12-22,000001,monthly,3.000";
        const std::size_t at = details.find(night);
        ASSERT_NE(at, std::string::npos) << details;
        const std::string line = details.substr(at, details.find('\r', at) - at);
        EXPECT_TRUE(line.ends_with(",0.000,0.000,,0.000,,,,above_ra")) << line;
    }
}

#ifndef _WIN32
namespace {

// A link that another user planted in a shared folder stops the plan: nothing is written anywhere.
TEST(Converter, LinksPlantedByOtherUsersStopThePlan) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "giving a link to another user takes root";
    TempDir folder;
    fs::create_directory(folder.file("shared"));
    ASSERT_EQ(::chmod(folder.file("shared").c_str(), 01777), 0);
    const std::string input = folder.write("shared/st.csv", kTwoDays);
    folder.write("precious.txt", "precious");
    fs::create_symlink(folder.file("precious.txt"), folder.file("shared/cloudcover.csv"));
    ASSERT_EQ(::lchown(folder.file("shared/cloudcover.csv").c_str(), 65534, 65534), 0);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runConverter({input}, out, err, false), cli::kExitUsage);
    EXPECT_EQ(err.str(), "cloudcover-convert: Cannot create file \"" + folder.file("shared/cloudcover.csv") +
                             "\". It is a symbolic link that is not yours, in a folder that everyone may "
                             "write, so it is not followed: remove the link, or write the file elsewhere\n"
                             "cloudcover-convert: nothing was written\n");
    EXPECT_EQ(testsupport::readFile(folder.file("precious.txt")), "precious");
    EXPECT_EQ(testsupport::folderEntries(folder.path()),
              (std::vector<std::string>{"precious.txt", "shared/", "shared/cloudcover.csv -> precious.txt",
                                        "shared/st.csv"}));
}

// A reader that went away (`cloudcover-convert --help | true`) is a failed write, reported with exit
// code 1, not a death by SIGPIPE.
TEST(Converter, AClosedStandardOutputIsAFailedWrite) {
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        // The test runner may ignore SIGPIPE itself; the converter must not rely on it.
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(CLOUDCOVER_CONVERT_PATH, CLOUDCOVER_CONVERT_PATH, "--help", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == cli::kExitConversionFailed) << status;
    EXPECT_EQ(said, "cloudcover-convert: the results could not be written to the standard output\n");
}

// Another run holding the pair: the converter gives up after --wait seconds, names the process and
// writes nothing.
TEST(Converter, GivesUpWaitingForAnotherRunsPair) {
    TempDir folder;
    const std::string input = folder.write("st.csv", kTwoDays);
    const std::string lock = folder.file(".cloudcover.csv.cloudcover-lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "r", 1) != 1) ::_exit(1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const Result result = run({"--wait", "0", input});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(result.code, cli::kExitConversionFailed);
    EXPECT_EQ(result.err, input + ": Cannot create file \"" + folder.file("cloudcover.csv") + "\". Process " +
                              std::to_string(holder) + " kept it and \"" + folder.file("Allcloudcover.csv") +
                              "\" locked for 0 s, so nothing was written: try again when that run has "
                              "finished, or wait longer\n");
    EXPECT_EQ(testsupport::folderEntries(folder.path()),
              (std::vector<std::string>{".cloudcover.csv.cloudcover-lock", "st.csv"}));
}

} // namespace
#endif

// A day without an exposure (no usable value, or a gap that nothing filled) has no number in the details
// and is never counted as capped, though the two files still write their markers for it.
TEST(Converter, DaysWithoutAnExposureAreNeitherNumbersNorCapped) {
    TempDir dir;
    const std::string input = dir.write(
        "s.csv", testsupport::crlfLines({"h", "IDCJAC0016,1,2021,03,01,10.0", "IDCJAC0016,1,2021,03,02,20.0",
                                         "IDCJAC0016,1,2021,03,03,n/a,", "IDCJAC0016,1,2021,04,01,",
                                         "IDCJAC0016,1,2021,04,02,"}));
    const Result result = run({"--summary", "--details", dir.file("days.csv"), input});
    EXPECT_EQ(result.code, 0) << result.err;
    // Both March days reach the reference of 20/20 = 1; April's two gaps have no exposure.
    EXPECT_NE(result.out.find(" observed=2 filled=0 unfilled=2 novalue=1 capped=2 "), std::string::npos)
        << result.out;
    const std::string details = testsupport::readFile(dir.file("days.csv"));
    for (const char* line : {"\r\n2021-03-03,000001,monthly,,no_value,,1.000,,",
                             "\r\n2021-04-01,000001,monthly,,unfilled,,0.000,,",
                             "\r\n2021-04-02,000001,monthly,,unfilled,,0.000,,"})
        EXPECT_NE(details.find(line), std::string::npos) << line << " in\n" << details;
    EXPECT_EQ(details.find("9999"), std::string::npos) << details;
    // The files keep their markers, byte for byte as ever.
    EXPECT_NE(testsupport::readFile(dir.file("Allcloudcover.csv")).find("3,3,2021,-9999.000,"),
              std::string::npos);
    EXPECT_NE(testsupport::readFile(dir.file("Allcloudcover.csv")).find("1,4,2021,9999.000,1.000"),
              std::string::npos);
}

// One row per month of the file, counted and averaged over its measured days: March's gap is filled with
// the mean of its two days (15), April's second line has no value, and April collects no reference, so its
// one day is capped. The monthly reference is 20/20 = 1 in March.
TEST(Converter, MonthlyTableHasARowPerStationAndMonth) {
    TempDir dir;
    const std::string input = dir.write(
        "s.csv", testsupport::crlfLines({"h", "IDCJAC0016,1,2021,03,01,10.0", "IDCJAC0016,1,2021,03,02,20.0",
                                         "IDCJAC0016,1,2021,03,03,", "IDCJAC0016,1,2021,04,01,12.0",
                                         "IDCJAC0016,1,2021,04,02,n/a,"}));
    Result result = run({"--monthly", dir.file("months.csv"), input});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, input + ": wrote " + dir.file("cloudcover.csv") + " and " +
                              dir.file("Allcloudcover.csv") + "\ncloudcover-convert: wrote " +
                              dir.file("months.csv") + " with the rows of 1 input\n");
    EXPECT_EQ(
        testsupport::readFile(dir.file("months.csv")),
        testsupport::crlfLines({"month,station,reference,days,observed,filled,missing,mean_exposure_mj_m2,"
                                "mean_exposure_kwh_m2,mean_fraction,mean_clearness_index,mean_sunshine_h,"
                                "mean_cloud_oktas,mean_cloud_fraction",
                                "2021-03,000001,monthly,3,2,1,0,15.000,4.167,1.000,,,,",
                                "2021-04,000001,monthly,2,1,0,1,12.000,3.333,1.000,,,,"}));
    // With a latitude, April's sky is that of its one measured day in the details, and the cloud share is
    // the oktas over 8.
    result = run(
        {"--latitude", "-20", "--monthly", dir.file("months.csv"), "--details", dir.file("days.csv"), input});
    EXPECT_EQ(result.code, 0) << result.err;
    const std::string days = testsupport::readFile(dir.file("days.csv"));
    const std::size_t at = days.find("2021-04-01,");
    ASSERT_NE(at, std::string::npos) << days;
    std::vector<std::string> day;
    std::istringstream cells(days.substr(at, days.find('\r', at) - at));
    for (std::string cell; std::getline(cells, cell, ',');)
        day.push_back(cell);
    ASSERT_EQ(day.size(), 16u) << days;
    const std::string months = testsupport::readFile(dir.file("months.csv"));
    EXPECT_NE(months.find("\r\n2021-04,000001,monthly,2,1,0,1,12.000,3.333,1.000," + day[10] + "," + day[12] +
                          "," + day[13] + "," + day[14] + "\r\n"),
              std::string::npos)
        << months << days;
}

// Without {stem}, --details and --monthly write one table for all inputs of the call, told apart by the
// station (as the Bureau writes it); with it, one table each. A table for the call is one more file of the
// plan, checked against every other.
TEST(Converter, ATableWithoutStemHoldsEveryInput) {
    TempDir dir;
    const std::string a = dir.write("A.csv", stationFile("009021"));
    const std::string b = dir.write("B.csv", stationFile("40913", "04"));
    Result result = run({"--name", "{stem}-cc.csv", "--details", dir.file("days.csv"), "--monthly",
                         dir.file("months.csv"), a, b});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with("cloudcover-convert: wrote " + dir.file("days.csv") + " and " +
                                     dir.file("months.csv") + " with the rows of 2 inputs\n"))
        << result.out;
    const std::string days = testsupport::readFile(dir.file("days.csv"));
    EXPECT_EQ(std::count(days.begin(), days.end(), '\n'), 7) << days; // a header and three days each
    EXPECT_NE(days.find("\r\n2020-03-01,009021,monthly,10.000,observed,"), std::string::npos) << days;
    EXPECT_NE(days.find("\r\n2020-04-21,040913,monthly,15.000,observed,"), std::string::npos) << days;
    const std::string months = testsupport::readFile(dir.file("months.csv"));
    EXPECT_NE(months.find("\r\n2020-03,009021,monthly,3,3,0,0,15.000,4.167,"), std::string::npos) << months;
    EXPECT_NE(months.find("\r\n2020-04,040913,monthly,3,3,0,0,15.000,4.167,"), std::string::npos) << months;

    // An input that fails leaves its rows out; the others' are written.
    result = run({"--name", "{stem}-cc.csv", "--details", dir.file("days.csv"), a, dir.file("missing.csv")});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.out.ends_with("with the rows of 1 input\n")) << result.out;
    EXPECT_EQ(testsupport::readFile(dir.file("days.csv")).find("040913"), std::string::npos);

    // With {stem} each input has its own.
    result = run({"--name", "{stem}-cc.csv", "--details", dir.file("{stem}-days.csv"), a, b});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(testsupport::readFile(dir.file("B-days.csv")).find(",040913,"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(dir.file("A-days.csv")).find(",040913,"), std::string::npos);

    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    const Row rows[] = {
        {"both tables in one file",
         {"--name", "{stem}-cc.csv", "--details", "<dir>t.csv", "--monthly", "<dir>t.csv", "<dir>A.csv",
          "<dir>B.csv"},
         "cloudcover-convert: '<dir>t.csv' would be written twice by '<dir>A.csv'\n"},
        {"a table over another input's pair",
         {"--name", "{stem}-cc.csv", "--monthly", "<dir>B-cc.csv", "<dir>A.csv", "<dir>B.csv"},
         "cloudcover-convert: '<dir>B-cc.csv' would be written by '<dir>A.csv' and '<dir>B.csv'\n"},
        {"a table over an input",
         {"--name", "{stem}-cc.csv", "--details", "<dir>B.csv", "<dir>A.csv", "<dir>B.csv"},
         "cloudcover-convert: '<dir>A.csv' would write '<dir>B.csv', which is the input '<dir>B.csv'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.arguments;
        for (std::string& argument : arguments)
            argument = withFolder(argument, dir.dir());
        const std::map<std::string, std::string> before = folderContents(dir);
        result = run(arguments);
        EXPECT_EQ(result.code, 2);
        EXPECT_TRUE(result.err.starts_with(withFolder(row.err, dir.dir()))) << result.err;
        EXPECT_EQ(folderContents(dir), before);
    }
}

// The summary says what made its numbers: the station as the Bureau writes its number, the place and where
// each part of it came from, and the reference.
TEST(Converter, SummaryTellsTheStationThePlaceAndTheReference) {
    TempDir dir;
    const std::string input = dir.write("IDCJAC0016_072150_1800_Data.csv", stationFile("072150"));
    dir.write("IDCJAC0016_072150_1800_Note.txt",
              "Bureau of Meteorology station number: 72150\r\nLatitude (decimal degrees, south negative): "
              "-35.1583\r\nHeight of station above mean sea level (metres): 212.0\r\n");
    struct Row {
        std::vector<std::string> options;
        std::string keys;
        std::string reference;
    };
    const Row rows[] = {
        {{},
         "station_number=072150 latitude=-35.1583 latitude_source=note elevation=212 elevation_source=note",
         "monthly"},
        {{"--elev", "300", "--reference", "clear-sky"},
         "station_number=072150 latitude=-35.1583 latitude_source=note elevation=300 elevation_source=option",
         "clear-sky"},
        {{"--latitude=-35.2"},
         "station_number=072150 latitude=-35.2 latitude_source=option elevation=212 elevation_source=note",
         "monthly"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--summary", input});
        const Result result = run(arguments);
        EXPECT_EQ(result.code, 0) << result.err;
        // The table of stations names the station the note leaves unnamed.
        EXPECT_NE(result.out.find(" months_without_reference=none " + row.keys +
                                  " station_name=WAGGA_WAGGA_AMO oktas_method=fitted slots_offered="),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(" reference=" + row.reference + " "), std::string::npos) << result.out;
    }
}

namespace {

// Days from the first of January 1990 on, some of them gaps, so that an input of many lines takes
// longer than the small ones after it.
std::string stationDays(int days, int seed) {
    std::string text = "Product code,Station number,Year,Month,Day,exposure\n";
    int year = 1990;
    int month = 1;
    int day = 1;
    for (int i = 0; i < days; ++i) {
        text += "IDCJAC0016,009021," + std::to_string(year) + "," + std::to_string(month) + "," +
                std::to_string(day) + ",";
        if ((i + seed) % 17 != 0)
            text += std::to_string(5 + (i * 7 + seed) % 25) + "." + std::to_string(i % 10);
        text += "\n";
        if (++day > 28) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return text;
}

// The inputs of one call, good ones and failing ones scattered among them; a kind per folder.
std::vector<std::string> scatteredInputs(const TempDir& tree) {
    struct Kind {
        const char* name;
        std::string content; // none for a missing input
    };
    const Kind kinds[] = {
        {"many-days", stationDays(20000, 1)},
        {"good", stationDays(400, 2)},
        {"missing", {}},
        {"junk", std::string("GIF89a\x01\x00\x01\x00\n", 11) + std::string(300, '\x7f')},
        {"good", stationDays(700, 3)},
        {"too-long-line", "h\n" + std::string(std::size_t{1} << 21, '1') + "\n"},
        {"short", "h\nX,Y,2020,3,1,10\n"},
        {"month", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\nX,Y,2020,13,3,5\n"},
        {"no-exposure", "h\nX,Y,2020,3,1,\nX,Y,2020,3,2,\n"},
        {"many-days", stationDays(15000, 4)},
        {"two-days", kTwoDays},
        {"rainfall", "h\nIDCJAC0009,009021,2020,3,1,10\nIDCJAC0009,009021,2020,3,2,20\n"},
    };
    std::vector<std::string> inputs;
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            const std::string folder = std::to_string(round) + "-" + std::to_string(k) + "-" + kinds[k].name;
            fs::create_directories(tree.file(folder));
            const std::string input = tree.file(folder + "/" + folder + ".csv");
            if (!kinds[k].content.empty()) testsupport::writeFile(input, kinds[k].content);
            inputs.push_back(input);
        }
    return inputs;
}

// Every file under folder with its bytes, by its path below folder.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[testsupport::utf8Of(fs::relative(entry.path(), folder))] =
                testsupport::readFile(testsupport::utf8Of(entry.path()));
    return files;
}

std::string withoutFolder(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find(dir)) != std::string::npos;)
        text.replace(at, dir.size(), "<dir>");
    return text;
}

} // namespace

// Inputs converted side by side say what one after another says, in the same order, and write the same
// bytes: each failure costs its own pair only, whatever the inputs around it.
TEST(Converter, SeveralJobsSayAndWriteWhatOneJobDoes) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
    };
    const Row rows[] = {
        {"the pairs flushed together", {}},
        {"with the summary", {"--summary"}},
        // each pair is put in place at once, before its own table
        {"with a table of each input and one of the call",
         {"--details", "{stem}.details.csv", "--monthly", "m.csv"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::string> written;
        std::string said;
        int code = -1;
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            TempDir tree;
            std::vector<std::string> arguments = row.options;
            for (std::string& argument : arguments)
                if (argument.ends_with(".csv")) argument = tree.file(argument);
            arguments.insert(arguments.end(), {"--jobs", jobs});
            const std::vector<std::string> inputs = scatteredInputs(tree);
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            std::ostringstream out;
            std::ostringstream err;
            const int exitCode = cli::runConverter(arguments, out, err, false);
            const std::string lines = withoutFolder(out.str() + "--\n" + err.str(), tree.dir());
            if (said.empty()) {
                code = exitCode;
                said = lines;
                written = filesUnder(tree.path());
                // One line on stdout for each good input, in input order.
                std::size_t at = 0;
                for (const std::string& input : inputs) {
                    const std::size_t line = out.str().find(input, at);
                    if (input.find("good") != std::string::npos ||
                        input.find("many-days") != std::string::npos) {
                        ASSERT_NE(line, std::string::npos) << input;
                        at = line;
                    }
                }
                EXPECT_NE(said.find("<dir>0-3-junk/0-3-junk.csv:1: Not a text file"), std::string::npos)
                    << said;
                continue;
            }
            EXPECT_EQ(exitCode, code);
            EXPECT_EQ(lines, said);
            EXPECT_EQ(filesUnder(tree.path()), written);
        }
        EXPECT_EQ(code, cli::kExitConversionFailed);
    }
}

#ifndef _WIN32
// A call of several jobs killed outright between the two renames of one of its pairs: the pairs before
// it are in place, the next call completes that one, and every pair ends whole with nothing hidden left.
TEST(Converter, ACallOfSeveralJobsKilledBetweenTwoRenamesIsRepaired) {
    TempDir folder;
    std::vector<std::string> arguments = {"--name", "{stem}.out", "--jobs", "4"};
    for (int k = 0; k < 12; ++k)
        arguments.push_back(folder.write("in" + std::to_string(k) + ".csv", stationDays(500 + 300 * k, k)));
    // What each pair holds when nothing goes wrong.
    std::map<std::string, std::string> whole;
    {
        TempDir alone;
        std::vector<std::string> copied = {"--name", "{stem}.out", "--jobs", "1"};
        for (int k = 0; k < 12; ++k)
            copied.push_back(alone.write("in" + std::to_string(k) + ".csv", stationDays(500 + 300 * k, k)));
        ASSERT_EQ(run(copied).code, 0);
        whole = filesUnder(alone.path());
    }
    const pid_t child = ::fork();
    if (child == 0) {
        platform::setReplaceFaultHook([](platform::ReplaceStep step, const std::string& path) {
            if (step == platform::ReplaceStep::Rename && path.ends_with("Allin7.out")) ::raise(SIGKILL);
            return 0;
        });
        std::ostringstream out;
        std::ostringstream err;
        cli::runConverter(arguments, out, err, false);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::map<std::string, std::string> killed = filesUnder(folder.path());
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(killed.at("in" + std::to_string(k) + ".out"), whole.at("in" + std::to_string(k) + ".out"))
            << k;
    EXPECT_EQ(killed.count("Allin8.out"), 0u); // the pairs after it wait for no one
    const Result next = run(arguments);
    EXPECT_EQ(next.code, 0);
    // The pairs after it had their records written, not one rename: they are undone.
    std::string repairs = "cloudcover-convert: completed the replacement of \"" + folder.file("in7.out") +
                          "\" and \"" + folder.file("Allin7.out") +
                          "\" that a run ended between its two renames\n";
    for (int k = 8; k < 12; ++k)
        repairs += "cloudcover-convert: undid the replacement of \"" +
                   folder.file("in" + std::to_string(k) + ".out") + "\" and \"" +
                   folder.file("Allin" + std::to_string(k) + ".out") +
                   "\" that a run ended part-way: both keep what they held\n";
    EXPECT_EQ(next.err, repairs);
    EXPECT_EQ(filesUnder(folder.path()), whole);
    for (const std::string& entry : testsupport::folderEntries(folder.path()))
        EXPECT_FALSE(entry.starts_with(".")) << entry;
}
#endif
