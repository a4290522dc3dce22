#include "platform/ZipArchive.h"
#include "TestFiles.h"
#include "ZipFiles.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::TempDir;

TEST(ZipArchive, IsZipFileByItsFirstBytes) {
    TempDir dir;
    testsupport::writeZip(dir.file("archive.bin"), {{"a.csv", "1"}});
    dir.write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    dir.write("text.zip", "Product code,Bureau\n");
    dir.write("short", "PK");
    ::mkfifo(dir.file("pipe").c_str(), 0600);
    struct Row {
        const char* name;
        bool zip;
    };
    const Row rows[] = {
        {"archive.bin", true}, // the name does not matter
        {"empty.zip", true},   {"text.zip", false}, {"short", false},
        {"missing", false},    {"", false}, // the folder
        {"pipe", false},                    // never waited for
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::isZipFile(dir.file(row.name)), row.zip);
    }
}

TEST(ZipArchive, InflatedBytesMustMatchTheDeclaredSize) {
    // The compressed data of 1000 bytes, its headers claiming another size within the ratio limit.
    struct Row {
        std::uint32_t claimed;
        const char* message;
    };
    const Row rows[] = {
        {500, "The archive entry \"a.csv\" is damaged: it holds more bytes than its header declares"},
        {1500, "The archive entry \"a.csv\" is damaged: Zip archive inconsistent"}, // libzip notices first,
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.claimed);
        TempDir dir;
        testsupport::writeZip(dir.file("a.zip"), {{"a.csv", testsupport::noise(1000)}});
        std::string bytes = testsupport::readBytes(dir.file("a.zip"));
        testsupport::claimSize(bytes, row.claimed);
        testsupport::writeFile(dir.file("a.zip"), bytes);
        platform::ZipArchive archive(dir.file("a.zip"));
        try {
            archive.read("a.csv");
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.what(), std::string(row.message));
        }
    }
}

TEST(ZipArchive, NoteEntryBesideTheData) {
    TempDir dir;
    struct Row {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        const char* note; // nullptr: none
    };
    const Row rows[] = {
        {"the matching stem", {{"A_Data.csv", ""}, {"B_Note.txt", ""}, {"A_Note.txt", ""}}, "A_Note.txt"},
        {"the only note", {{"A_Data.csv", ""}, {"other_note.TXT", ""}}, "other_note.TXT"},
        {"two notes, neither matching",
         {{"A_Data.csv", ""}, {"B_Note.txt", ""}, {"C_Note.txt", ""}},
         nullptr},
        {"no note", {{"A_Data.csv", ""}, {"readme.txt", ""}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::writeZip(dir.file("a.zip"), row.entries);
        platform::ZipArchive archive(dir.file("a.zip"));
        const std::optional<std::string> note = archive.noteEntryName(archive.dataEntryName());
        EXPECT_EQ(note.has_value(), row.note != nullptr);
        if (note && row.note) {
            EXPECT_EQ(*note, row.note);
        }
    }
}
