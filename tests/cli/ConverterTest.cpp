#include "Converter.h"
#include "Portability.h"
#include "TestFiles.h"
#if CLOUDCOVER_TESTS_WITH_LIBZIP
#include "ZipFiles.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
    for (const char* folder : {"good", "short", "month", "folder.csv"})
        std::filesystem::create_directory(dir.file(folder));
    testsupport::writeFile(dir.file("good/in.csv"), kInput);
    testsupport::writeFile(dir.file("short/in.csv"), "h\r\nX,Y,2020,3,1,10\r\n");
    testsupport::writeFile(
        dir.file("month/in.csv"),
        testsupport::crlfLines({"h", "X,Y,2020,3,1,10", "X,Y,2020,3,2,20", "X,Y,2020,13,3,5"}));
    const std::string missing = dir.file("missing.csv");
    const std::string folder = dir.file("folder.csv");
    const Result result =
        run({missing, folder, dir.file("short/in.csv"), dir.file("month/in.csv"), dir.file("good/in.csv")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, missing + ": No such file\n" + folder + ": Is a directory\n" +
                              dir.file("short/in.csv") +
                              ": List index out of bounds (2).  TStringList range is 0..1\n" +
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
        {{"--help"}, 0, "Usage: cloudcover-convert [--name NAME] [--output-dir DIR] [--plot FILE]", ""},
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
                  ": '--reference clear-sky' needs the station's latitude; no note beside the input "
                  "gives it, so give it with --latitude\nTry 'cloudcover-convert --help' for more "
                  "information.\n");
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
    EXPECT_NE(result.out.find(
                  " slots_offered=27,24,22,22,27,22,25,20,24,26,22,26 slots_filled=8,9,8,9,12,5,9,8,5,7,6,6 "
                  "months_with_empty_slots=1,2,3,4,5,6,7,8,9,10,11,12 capped_percent=96.2 "
                  "suspect_above_ra=unchecked suspect_below_kt=unchecked input="),
              std::string::npos)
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
        {"IDCJAC0016,1,2021,09,03,12.0", "", "an ordinary day"},
        {"IDCJAC0016,1,2021,09,04,40.0", "above Ra", "above Ra (32.4): no sky gives it"},
        {"IDCJAC0016,1,2021,09,05,0.5", "below 0.03 Ra", "a clearness index of 0.015"},
        {"IDCJAC0016,1,2021,09,06,1.0", "", "just above 0.03 Ra (0.98)"},
        {"IDCJAC0016,1,2021,09,07,", "", "a gap day is filled, not measured"},
        {"IDCJAC0016,1,2021,09,08,0.1", "below 0.03 Ra", "as Melbourne's 0.1 in midsummer"},
    };
    std::string text = "h\r\n";
    for (const Row& row : rows)
        text += std::string(row.line) + "\r\n";
    TempDir dir;
    const std::string input = dir.write("s.csv", text);
    const std::string before = testsupport::readFile(input);
    Result result = run({"--summary", "--latitude", "-20", "--details", dir.file("{stem}-days.csv"), input});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find(" suspect_above_ra=1 suspect_below_kt=2 input="), std::string::npos)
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
    // Marked, never changed: the same outputs as a run without a latitude, which checks nothing.
    const std::string combined = testsupport::readFile(dir.file("Allcloudcover.csv"));
    result = run({"--summary", input});
    EXPECT_NE(result.out.find(" suspect_above_ra=unchecked suspect_below_kt=unchecked input="),
              std::string::npos)
        << result.out;
    EXPECT_EQ(testsupport::readFile(dir.file("Allcloudcover.csv")), combined);
    EXPECT_EQ(testsupport::readFile(input), before);
}

// The per-day file names every column with its unit; the sun's columns need the latitude. The values of
// every day were worked out apart from the program from FAO-56 eqs. 21-25, 34, 35 and 37 and Kasten-Czeplak.
TEST(Converter, DetailsNameEveryColumnAndItsUnit) {
    const std::string base = "date (YYYY-MM-DD),exposure (MJ/m2),day kind,capped (1 = yes),reference (MJ/m2),"
                             "fraction (1 = clear)";
    const std::string sun =
        ",Ra extraterrestrial (MJ/m2),clear-sky exposure (MJ/m2),clearness index (exposure/Ra),"
        "day length N (h),sunshine n (h),cloud cover (oktas; 8 = overcast)";
    const std::string suspect = ",suspect (above Ra / below 0.03 Ra)";
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"clear-sky reference with the sun's columns",
         {"--reference", "clear-sky", "--latitude", "-20", "--elevation", "100"},
         {base + sun + suspect,
          "2021-09-03,12.000,observed,0,24.210,0.496,32.194,24.210,0.373,11.666,2.864,7.119,",
          "2021-09-04,21.000,filled,0,24.340,0.863,32.368,24.340,0.649,11.685,9.320,4.855,",
          "2021-09-05,30.000,observed,1,24.471,1.000,32.541,24.471,0.922,11.704,11.704,0.000,"}},
        {"monthly reference, a latitude known",
         {"--latitude", "-20", "--elevation", "100"},
         {base + sun + suspect,
          "2021-09-03,12.000,observed,1,1.500,1.000,32.194,24.210,0.373,11.666,2.864,7.119,",
          "2021-09-04,21.000,filled,1,1.500,1.000,32.368,24.340,0.649,11.685,9.320,4.855,",
          "2021-09-05,30.000,observed,1,1.500,1.000,32.541,24.471,0.922,11.704,11.704,0.000,"}},
        {"no latitude, no sun, and the observed days not checked",
         {},
         {base + suspect, "2021-09-03,12.000,observed,1,1.500,1.000,unchecked",
          "2021-09-04,21.000,filled,1,1.500,1.000,", "2021-09-05,30.000,observed,1,1.500,1.000,unchecked"}},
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

// Runs each row in a fresh folder of inputs (with links beside them when asked) and checks the messages
// and what is in the folder afterwards; "<dir>" stands for the folder.
void checkClashes(const std::vector<ClashRow>& rows, bool withLinks) {
    for (const ClashRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::vector<std::string> inputs = {"Allc.csv", "a-2.csv", "a.csv",    "b.csv",   "c.csv",
                                           "d.csv",    "e.csv",   "data.csv", "data.svg"};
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
             nothing,
         {}},
        {"a plot over another input",
         {"--name", "{stem}-o.csv", "--plot", "<dir>dat{stem}.svg", "<dir>a.csv", "<dir>data.svg"},
         2,
         "cloudcover-convert: '<dir>a.csv' would write '<dir>data.svg', which is the input "
         "'<dir>data.svg'\n" +
             nothing,
         {}},
        {"a plot over the input's own cloud cover file",
         {"--name", "out.svg", "--plot", "<dir>out.svg", "<dir>a.csv"},
         2,
         "cloudcover-convert: '<dir>out.svg' would be written twice by '<dir>a.csv'\n" + nothing,
         {}},
        {"a plot over another input's cloud cover file",
         {"--name", "{stem}.svg", "--plot", "<dir>{stem}-2.svg", "<dir>a.csv", "<dir>a-2.csv"},
         2,
         "cloudcover-convert: '<dir>a-2.svg' would be written by '<dir>a.csv' and '<dir>a-2.csv'\n" + nothing,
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
    EXPECT_EQ(result.out, "first=2020-03-01 last=2020-03-03 days=3 observed=2 filled=1 unfilled=0 novalue=0 "
                          "capped=3 months_without_reference=none slots_offered=0,0,2,0,0,0,0,0,0,0,0,0 "
                          "slots_filled=0,0,1,0,0,0,0,0,0,0,0,0 months_with_empty_slots=3 "
                          "capped_percent=100.0 suspect_above_ra=unchecked suspect_below_kt=unchecked "
                          "input=" +
                              dir.file("in.csv") + "\n");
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
// A build without libzip refuses archives; InputSourceTest says how.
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
    fs::create_directories(folder.file("full"));
    const std::string good = folder.write("good/in.csv", kTwoDays);
    const std::string shortFile = folder.write("short/in.csv", "h\nX,Y,2020,3,1,10\n");
    const std::string fullOutput = folder.write("full/in.csv", kTwoDays);
    const std::string missing = folder.file("missing.csv");
    const std::string asFolder = folder.file("folder.csv");

    std::vector<std::string> arguments = {missing, asFolder, shortFile, good};
    std::string expectedErrors =
        missing + ": No such file\n" + asFolder + ": Is a directory\n" + shortFile +
        ": List index out of bounds (2).  TStringList range is 0..1\n" +
        // two days give a reference worth doubting, which is said but is no failure
        good +
        ": warning: Only 2 days of data: 100% of days reach their month's reference and read as clear. The "
        "clear-sky reference reads this file better.\n";
    // A device as an output, where there are devices in folders and links to them.
    if (!testsupport::kOnWindows && fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", folder.file("full/Allcloudcover.csv"));
        arguments.push_back(fullOutput);
        expectedErrors += fullOutput + ": Cannot create file \"" + folder.file("full/Allcloudcover.csv") +
                          "\". It is not a regular file\n";
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runConverter(arguments, out, err, false), cli::kExitConversionFailed);
    EXPECT_EQ(err.str(), expectedErrors);
    EXPECT_EQ(out.str(), good + ": wrote " + folder.file("good/cloudcover.csv") + " and " +
                             folder.file("good/Allcloudcover.csv") + "\n");
    EXPECT_TRUE(fs::is_regular_file(folder.file("good/Allcloudcover.csv")));
    EXPECT_FALSE(fs::exists(folder.file("short/cloudcover.csv")));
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
         dir + "c?[31m.csv: List index out of bounds (2).  TStringList range is 0..0\n"},
        {"a clash",
         {broken, escape},
         "",
         "cloudcover-convert: '" + dir + "cloudcover.csv' would be written by '" + dir + "a?b.csv' and '" +
             dir + "c?[31m.csv'\n"},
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
