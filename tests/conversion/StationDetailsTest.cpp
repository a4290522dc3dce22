#include "conversion/StationDetails.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using conversion::StationDetails;
using testsupport::TempDir;

TEST(StationDetails, ParsedFromTheNoteTolerantly) {
    struct Row {
        const char* name;
        std::string note;
        StationDetails expected;
    };
    const std::string bureau = "Notes for Daily Solar Exposure\n"
                               "\n"
                               "Latitude and longitude are given in decimal degrees.\n" // prose: no colon
                               "Station details\n"
                               "Station name: PERTH AIRPORT\n"
                               "Bureau of Meteorology station number: 009021\n"
                               "Latitude (decimal degrees, south negative): -31.93\n"
                               "Longitude (decimal degrees, east positive): 115.98\n"
                               "Height of station above mean sea level (metres): 15.4\n"
                               "Station name: LATER LINE\n"; // the first of a kind counts
    std::string windows;
    for (char c : bureau) {
        if (c == '\n') windows += '\r';
        windows += c;
    }
    const Row rows[] = {
        {"the Bureau's lines", bureau, {"PERTH AIRPORT", "009021", "-31.93", "115.98", "15.4"}},
        {"Windows line ends", windows, {"PERTH AIRPORT", "009021", "-31.93", "115.98", "15.4"}},
        {"lines missing",
         "Station details\r\nStation name: ALICE SPRINGS AIRPORT\r\nLongitude: 133.89",
         {"ALICE SPRINGS AIRPORT", "", "", "133.89", ""}},
        {"spacing, case, tabs and a byte-order mark",
         "\xEF\xBB\xBF  station   NAME :\tDARWIN AIRPORT  \n"
         "\tBureau of Meteorology  Station Number\t:014015\n"
         "LATITUDE:-12.42\n"
         "Longitude    :   130.89\r\n",
         {"DARWIN AIRPORT", "014015", "-12.42", "130.89", ""}},
        {"a value holding a colon keeps it", "Station name: A: B\n", {"A: B", "", "", "", ""}},
        {"an empty value stays empty", "Station name:\nLatitude: -20.1\n", {"", "", "-20.1", "", ""}},
        {"no details at all", "Copyright Commonwealth of Australia\n", {}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion::parseStationDetails(row.note), row.expected);
    }
}

TEST(StationDetails, NotePathBesideACsv) {
    struct Row {
        const char* csv;
        const char* note;
    };
    const Row rows[] = {
        {"/data/IDCJAC0016_009021_1800_Data.csv", "/data/IDCJAC0016_009021_1800_Note.txt"},
        {"IDCJAC0016_009021_1800_data.CSV", "IDCJAC0016_009021_1800_Note.txt"},
        {"/data/solar.csv", ""},
        {"/data/_Data.csv", ""}, // no stem, no note of its own
        {"/x_Data.csv/solar.csv", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.csv);
        EXPECT_EQ(conversion::notePathBeside(row.csv), row.note);
    }
}

TEST(StationDetails, NoteBesideIsReadOnlyWhenItIsAPlainFileOfANotesSize) {
    TempDir dir;
    const std::string csv = dir.write("X_Data.csv", "x");
    EXPECT_FALSE(conversion::findNoteText(csv).has_value()) << "no note";

    dir.write("X_Note.txt", "Station name: A\n");
    EXPECT_EQ(conversion::findNoteText(csv), "Station name: A\n");

    dir.write("X_Note.txt", std::string((1 << 20) + 1, 'x'));
    EXPECT_FALSE(conversion::findNoteText(csv).has_value()) << "a note above 1 MiB";
}

TEST(StationDetails, NumbersAsTheBureauWritesThem) {
    struct Row {
        const char* given;
        const char* written;
    };
    const Row rows[] = {
        {"72150", "072150"},    {"9021", "009021"}, {"066037", "066037"},
        {"1234567", "1234567"}, {"", ""}, // none given stays none
        {"72150A", "72150A"},             // not a number: kept as it is
        {" 72150", " 72150"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(conversion::bureauStationNumber(row.given), row.written);
    }
}

TEST(StationDetails, ThePlaceSaysWhereEachPartCameFrom) {
    using conversion::PlaceSource;
    StationDetails noted;
    noted.latitude = "-35.16";
    noted.height = "212.0";
    StationDetails bare;
    bare.latitude = "north"; // no number: as if not given
    struct Row {
        const char* name;
        StationDetails station;
        std::optional<double> latitude;
        std::optional<double> elevation;
        PlaceSource latitudeFrom;
        PlaceSource elevationFrom;
    };
    const Row rows[] = {
        {"the note's", noted, {}, {}, PlaceSource::Note, PlaceSource::Note},
        {"both typed", noted, -35.2, 300.0, PlaceSource::Option, PlaceSource::Option},
        {"a height typed", noted, {}, 300.0, PlaceSource::Note, PlaceSource::Option},
        {"a latitude typed, no height anywhere", bare, -31.9, {}, PlaceSource::Option, PlaceSource::None},
        {"nothing", bare, {}, {}, PlaceSource::None, PlaceSource::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const conversion::PlaceSources sources =
            conversion::placeSourcesOf(row.station, row.latitude, row.elevation);
        EXPECT_EQ(sources.latitude, row.latitudeFrom);
        EXPECT_EQ(sources.elevation, row.elevationFrom);
        // The same choice as the site's.
        const std::optional<conversion::solar::Site> site =
            conversion::siteOf(row.station, row.latitude, row.elevation);
        EXPECT_EQ(site.has_value(), row.latitudeFrom != PlaceSource::None);
    }
}
