// cloudcover-convert on hostile inputs: one line "INPUT: message" on stderr for each failure, exit
// code 1, and the inputs that can be converted still are.
#include "Portability.h"
#include "TestFiles.h"

#include "cli/Converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
        ": warning: months with empty reference slots (slots filled/values offered): 3 "
        "(1/2); an empty slot counts as 0, so those days read clearer than they were (a "
        "longer record fills them)\n" +
        good +
        ": warning: 100.0% of days are above their reference and capped at 1 (more than "
        "10%): the references are too low for this record\n";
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
