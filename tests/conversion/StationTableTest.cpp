#include "conversion/StationTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using conversion::StationTable;

TEST(StationTable, ShippedTableFindsStationsByTheirNumberWhateverTheZeros) {
    struct Row {
        const char* number;
        const char* name; // empty: not found
        double latitude;
        std::optional<double> height;
        const char* source;
    };
    const Row rows[] = {
        {"009021", "PERTH AIRPORT", -31.9275, 15.4, "bom"},
        {"9021", "PERTH AIRPORT", -31.9275, 15.4, "bom"}, // as the Bureau's note writes it
        {" 0009021 ", "PERTH AIRPORT", -31.9275, 15.4, "bom"},
        {"086338", "MELBOURNE (OLYMPIC PARK)", -37.8255, 7.5, "bom"},         // in the Bureau's list only
        {"066062", "SYDNEY (OBSERVATORY HILL)", -33.8607, 39.0, "silo"},      // in the SILO list only
        {"087179", "BOGGY CREEK (BULUMWAAL)", -37.6778, std::nullopt, "bom"}, // no height given
        {"999999", "", 0, std::nullopt, ""},
        {"1234567", "", 0, std::nullopt, ""}, // seven digits is no Bureau number
        {"-9021", "", 0, std::nullopt, ""},
        {"", "", 0, std::nullopt, ""},
    };
    EXPECT_GT(conversion::shippedStationCount(), 8000u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        const conversion::KnownStation* station = conversion::findShippedStation(row.number);
        if (*row.name == '\0') {
            EXPECT_EQ(station, nullptr);
            continue;
        }
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->number, conversion::bureauNumber(row.number));
        EXPECT_EQ(station->name, row.name);
        EXPECT_EQ(station->latitude, row.latitude);
        EXPECT_EQ(station->height, row.height);
        EXPECT_EQ(station->source, row.source);
    }
}

TEST(StationTable, UserFileAddsPlacesAndSaysWhichLineIsWrong) {
    const StationTable table = StationTable::parseUserFile("\xEF\xBB\xBFnumber,latitude,height,name\r\n"
                                                           "# my own stations\r\n"
                                                           "\r\n"
                                                           "9021, -32.5 ,20,MY PERTH, WEST\r\n"
                                                           "123456,-20,+5\r\n",
                                                           "mine.csv");
    ASSERT_EQ(table.size(), 2u);
    const conversion::KnownStation* perth = table.find("009021");
    ASSERT_NE(perth, nullptr);
    EXPECT_EQ(perth->number, "009021");
    EXPECT_EQ(perth->name, "MY PERTH,WEST"); // the rest of the line, the fields trimmed
    EXPECT_EQ(perth->latitude, -32.5);
    EXPECT_EQ(perth->height, 20.0);
    EXPECT_EQ(perth->source, "mine.csv");
    EXPECT_EQ(table.find("123456")->name, "");

    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"9021,-95,3\n", "mine.csv:1: the latitude needs a number from -90 to 90, not '-95'"},
        {"9021,-31,9001\n", "mine.csv:1: the height needs a number from -500 to 9000 metres, not '9001'"},
        {"9021,-31\n", "mine.csv:1: a station needs its number, latitude and height: "
                       "'number,latitude,height[,name]'"},
        {"9021,-31,5\nPERTH,-31,5\n", "mine.csv:2: 'PERTH' is no station number"},
        {"9021,-31,5\n\n9022,south,5\n",
         "mine.csv:3: the latitude needs a number from -90 to 90, not 'south'"},
        {"9021,-31,5\n9022,-31,\n", "mine.csv:2: the height needs a number from -500 to 9000 metres, not ''"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            StationTable::parseUserFile(row.text, "mine.csv");
            ADD_FAILURE() << "accepted";
        } catch (const conversion::StationTableError& error) {
            EXPECT_STREQ(error.what(), row.error);
        }
    }
}

TEST(StationTable, BureauNumberHasSixDigits) {
    EXPECT_EQ(conversion::bureauNumber("9021"), "009021");
    EXPECT_EQ(conversion::bureauNumber("0"), "000000");
    EXPECT_EQ(conversion::bureauNumber("040913"), "040913");
    EXPECT_EQ(conversion::bureauNumber("12a"), "");
    EXPECT_EQ(conversion::bureauNumber("1000000"), "");
}
