// Inputs in a build without libzip (the Windows build): an archive is still recognised, by its first
// bytes or its name, and refused with a message that says what to do; a CSV file and the note beside
// it are read as in every build.
#include "TestFiles.h"

#include "conversion/InputSource.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::TempDir;
using namespace std::string_literals;

TEST(InputSourceWithoutLibzip, ArchivesAreRefusedWithAMessage) {
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
    };
    const Row rows[] = {
        {"an archive, by its first bytes", "download.dat", "PK\x03\x04\x14\x00\x00\x00"s},
        {"an archive without entries", "empty.zip", "PK\x05\x06"s + std::string(18, '\0')},
        {"a damaged download, by its name", "damaged.ZIP", "not an archive"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write(row.file, row.bytes);
        EXPECT_TRUE(conversion::IsArchiveInput(path));
        try {
            conversion::LoadInput(path);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.what(), "Cannot open archive \"" + path +
                                        "\". This build of the program reads no zip archives; unpack it "
                                        "and convert its CSV file");
        }
    }
}

TEST(InputSourceWithoutLibzip, CsvFilesAndTheirNotesAreReadAsInEveryBuild) {
    TempDir dir;
    const std::string csv =
        dir.write("IDCJAC0016_009021_1800_Data.csv", "Product code\r\nIDCJAC0016,009021\r\n");
    dir.write("IDCJAC0016_009021_1800_Note.txt", "Station details\n"
                                                 "Station name: PERTH AIRPORT\n"
                                                 "Bureau of Meteorology station number: 009021\n");
    EXPECT_FALSE(conversion::IsArchiveInput(csv));
    const conversion::InputSource source = conversion::LoadInput(csv);
    EXPECT_FALSE(source.content.has_value()) << "a CSV is read from its path by the engine";
    EXPECT_EQ(source.station.name, "PERTH AIRPORT");
    EXPECT_EQ(source.displayName, "IDCJAC0016_009021_1800_Data.csv");
}
