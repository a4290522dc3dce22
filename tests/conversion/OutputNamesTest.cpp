#include "conversion/OutputNames.h"

#include <gtest/gtest.h>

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
    };
    const Row rows[] = {
        {"cloudcover.csv", ""},
        {"{stem}-cloudcover.csv", ""},
        {".hidden", ""},
        {"...", ""},        // an odd name, but a name
        {"a b\\c.csv", ""}, // a backslash is a character like any other here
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
        EXPECT_EQ(refusalOf(row.name), row.refusal);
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
    EXPECT_EQ(conversion::cloudCoverPath("data/in.csv", "cc.csv"), "data/cc.csv");
    EXPECT_EQ(conversion::combinedPath("data/in.csv", "cc.csv"), "data/Allcc.csv");
    EXPECT_EQ(conversion::cloudCoverPath("in.csv", "cc.csv"), "cc.csv");
    EXPECT_EQ(conversion::combinedPath("/in.csv", "cc.csv"), "/Allcc.csv");
}

} // namespace
