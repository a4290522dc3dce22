#include "conversion/OutputNames.h"

#include "Portability.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

// The message checkOutputName raises, or "" for a name it takes.
std::string refusalOf(const std::string& name) {
    try {
        conversion::checkOutputName(name);
        return "";
    } catch (const conversion::OutputNameError& error) {
        return error.what();
    }
}

TEST(OutputNames, OnlyPlainFileNamesAreTaken) {
    struct Row {
        std::string name;
        std::string refusal;
        // Where Windows refuses a name that Linux takes.
        std::optional<std::string> onWindows = std::nullopt;
    };
    const Row rows[] = {
        {"cloudcover.csv", ""},
        {"{stem}-cloudcover.csv", ""},
        {".hidden", ""},
        {"...", "", "The output name \"...\" must not end in a dot or a space, which Windows drops"},
        {"a b\\c.csv", "", "The output name \"a b\\c.csv\" must not contain a folder separator"},
        {"c:x.csv", "",
         "The output name \"c:x.csv\" must not contain a control character or any of < > : \" | ? *, which "
         "Windows keeps for itself"},
        {"a|b?.csv", "",
         "The output name \"a|b?.csv\" must not contain a control character or any of < > : \" | ? *, which "
         "Windows keeps for itself"},
        {"cc.csv ", "The output name \"cc.csv \" must not begin or end with a space"}, // unseen in a listing
        {" cc.csv", "The output name \" cc.csv\" must not begin or end with a space"},
        {"\tcc.csv", "The output name \"?cc.csv\" must not begin or end with a space"},
        {" ", "The output name \" \" is blank"},
        {"  \t", "The output name \"  ?\" is blank"},
        {"a b.csv", ""},
        {"NUL", "", "The output name \"NUL\" is the name of a device on Windows"},
        {"con.csv", "", "The output name \"con.csv\" is the name of a device on Windows"},
        {"Com7.csv", "", "The output name \"Com7.csv\" is the name of a device on Windows"},
        {"console.csv", ""},
        {"com10.csv", ""},
        {"", "The output name is empty"},
        {".", "The output name \".\" is not a file name"},
        {"..", "The output name \"..\" is not a file name"},
        {"../escape.csv", "The output name \"../escape.csv\" must not contain a folder separator"},
        {"out/cc.csv", "The output name \"out/cc.csv\" must not contain a folder separator"},
        {"/tmp/cc.csv", "The output name \"/tmp/cc.csv\" must not contain a folder separator"},
        {"cc.csv/", "The output name \"cc.csv/\" must not contain a folder separator"},
        {"cc.csv\0x"s, "The output name \"cc.csv?x\" must not contain a NUL character"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusalOf(row.name),
                  testsupport::kOnWindows && row.onWindows ? *row.onWindows : row.refusal);
    }
}

TEST(OutputNames, StemIsTheFileNameWithoutItsLastExtension) {
    struct Row {
        const char* input;
        const char* stem;
    };
    const Row rows[] = {
        {"a/b.tar.csv", "b.tar"},
        {"station.csv", "station"},
        {"/data/IDCJAC0016_066037_1800_Data.csv", "IDCJAC0016_066037_1800_Data"},
        {"dir.d/README", "README"}, // a dot in the folder is no extension
        {".x", ".x"},               // a hidden file's dot starts its name
        {"dir/.x.csv", ".x"},
        {"x.", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(conversion::stemOf(row.input), row.stem);
    }
}

TEST(OutputNames, StemIsReplacedEverywhereInTheName) {
    struct Row {
        const char* name;
        const char* expanded;
    };
    const Row rows[] = {
        {"cloudcover.csv", "cloudcover.csv"},
        {"{stem}-cloudcover.csv", "066037-cloudcover.csv"},
        {"{stem}/{stem}", "066037/066037"}, // expanded as given; checking the name is a separate step
        {"{stem", "{stem"},
        {"{STEM}.csv", "{STEM}.csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion::expandName(row.name, "data/066037.csv"), row.expanded);
    }
}

TEST(OutputNames, OutputsGoIntoTheInputsFolder) {
    struct Row {
        const char* input;
        const char* cloudCover;
        const char* combined;
    };
    const Row rows[] = {
        {"data/in.csv", "data/cc.csv", "data/Allcc.csv"},
        {"in.csv", "cc.csv", "Allcc.csv"}, // the working folder
        {"/in.csv", "/cc.csv", "/Allcc.csv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const conversion::OutputPair pair =
            conversion::outputPairIn(conversion::outputFolderOf(row.input), "cc.csv");
        EXPECT_EQ(pair.cloudCover, row.cloudCover);
        EXPECT_EQ(pair.combined, row.combined);
    }
}

} // namespace

TEST(OutputNames, OnlyStemStandsForSomething) {
    struct Row {
        const char* pattern;
        const char* unknown;
    };
    const Row rows[] = {
        {"cloudcover.csv", ""},
        {"{stem}-{stem}.csv", ""},
        {"{STEM}.csv", "{STEM}"},
        {"{stem}-{Stem}.csv", "{Stem}"},
        {"{}.csv", "{}"},
        {"{stem", ""},       // no closing brace: a plain character
        {"a}b{.csv", ""},    // nor a brace that closes nothing
        {"{{stem}.csv", ""}, // the inner one is {stem}
        {"{x{stem}}", ""},   // likewise; the rest are plain characters
        {"dir/{date}/a.svg", "{date}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(conversion::unknownPlaceholderIn(row.pattern), row.unknown);
    }
}
