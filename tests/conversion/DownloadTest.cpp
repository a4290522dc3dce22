// Which entries of a download are its data and its note, and how a refusal names them.
#include "conversion/Download.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(Download, NoteEntryBesideTheData) {
    struct Row {
        const char* name;
        std::vector<std::string> entries;
        const char* note; // nullptr: none
    };
    const Row rows[] = {
        {"the matching stem", {"A_Data.csv", "B_Note.txt", "A_Note.txt"}, "A_Note.txt"},
        {"the only note", {"A_Data.csv", "other_note.TXT"}, "other_note.TXT"},
        {"two notes, neither matching", {"A_Data.csv", "B_Note.txt", "C_Note.txt"}, nullptr},
        {"no note", {"A_Data.csv", "readme.txt"}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<std::string> note =
            conversion::noteEntryOf(row.entries, conversion::dataEntryOf(row.entries));
        EXPECT_EQ(note.has_value(), row.note != nullptr);
        if (note && row.note) {
            EXPECT_EQ(*note, row.note);
        }
    }
}

TEST(Download, SeveralCsvEntriesAreRefusedByAFewOfTheirNames) {
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(std::string("f").append(std::to_string(i)).append(".csv"));
    const std::string longName = std::string(300, 'n') + ".csv";
    struct Row {
        const char* name;
        std::vector<std::string> entries;
        std::string message;
    };
    const Row rows[] = {
        {"twelve CSV files: five named, the others counted", twelve,
         "The archive holds more than one CSV file to convert: \"f0.csv\", \"f1.csv\", \"f2.csv\", "
         "\"f3.csv\", "
         "\"f4.csv\" and 7 more"},
        {"a name too long to show whole",
         {longName, "b.csv"},
         "The archive holds more than one CSV file to convert: \"" + std::string(200, 'n') +
             "...\", \"b.csv\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(testsupport::messageOf([&] { conversion::dataEntryOf(row.entries); }), row.message);
    }
}
