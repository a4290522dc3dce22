#include "conversion/FigureRequest.h"

#include <gtest/gtest.h>

#include <cmath>

using conversion::FigureSize;

TEST(FigureRequest, SizesReadInEachUnit) {
    struct Row {
        const char* text;
        FigureSize size;   // as read, when it is one
        double inchesWide; // at 96 dpi
    };
    const Row rows[] = {
        {"1200x800", {1200, 800, FigureSize::Unit::Px}, 12.5},
        {"1200x800px", {1200, 800, FigureSize::Unit::Px}, 12.5},
        {"170x100mm", {170, 100, FigureSize::Unit::Mm}, 170 / 25.4},
        {"17x10cm", {17, 10, FigureSize::Unit::Cm}, 17 / 2.54},
        {"8.5x6cm", {8.5, 6, FigureSize::Unit::Cm}, 8.5 / 2.54},
        {"6.5x4in", {6.5, 4, FigureSize::Unit::In}, 6.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        FigureSize size;
        ASSERT_EQ(conversion::parseFigureSize(row.text, size), "");
        EXPECT_EQ(size, row.size);
        EXPECT_NEAR(conversion::widthInches(size, 96), row.inchesWide, 1e-9);
        FigureSize again;
        ASSERT_EQ(conversion::parseFigureSize(conversion::figureSizeText(size), again), "");
        EXPECT_EQ(again, size);
    }
    // Pixels are inches only through a resolution.
    FigureSize pixels;
    ASSERT_EQ(conversion::parseFigureSize("600x300", pixels), "");
    EXPECT_DOUBLE_EQ(conversion::widthInches(pixels, 300), 2.0);
}

TEST(FigureRequest, WrongSizesAreRefused) {
    for (const char* text : {"", "17", "17x", "x10", "17x10pt", "-17x10cm", "0x10cm", "17x0", "1e3x10",
                             "nanx10", "17 x 10cm", "17x10cmcm", "0x0", "17,5x10cm"}) {
        SCOPED_TRACE(text);
        FigureSize size;
        EXPECT_EQ(conversion::parseFigureSize(text, size),
                  "a size is WIDTHxHEIGHT with px, mm, cm or in after it, e.g. 17x10cm");
        EXPECT_EQ(size, conversion::kDefaultFigureSize) << "a refused size changed what was there";
    }
}

TEST(FigureRequest, SizesThatMakeNoFigureAreRefused) {
    struct Row {
        FigureSize size;
        int dpi;
        bool raster;
        const char* problem;
    };
    const Row rows[] = {
        {{17, 10, FigureSize::Unit::Cm}, 300, true, ""},
        {{8.5, 6, FigureSize::Unit::Cm}, 600, true, ""},
        {{1, 1, FigureSize::Unit::Cm}, 96, false, ""},
        {{0.5, 10, FigureSize::Unit::Cm},
         96,
         false,
         "each side of the figure must be from 1 cm to 120 cm (0.5x10cm at 96 dpi is 0.5x10cm)"},
        {{20000, 100, FigureSize::Unit::Px},
         96,
         false,
         "each side of the figure must be from 1 cm to 120 cm (20000x100px at 96 dpi is 529.167x2.646cm)"},
        {{17, 10, FigureSize::Unit::Cm}, 9, true, "the resolution must be from 10 to 2400 dpi"},
        {{17, 10, FigureSize::Unit::Cm}, 2401, false, "the resolution must be from 10 to 2400 dpi"},
        // A vector file of a large poster costs nothing; its PNG would take gigabytes.
        {{100, 100, FigureSize::Unit::Cm}, 600, false, ""},
        {{100, 100, FigureSize::Unit::Cm},
         600,
         true,
         "a PNG of 100x100cm at 600 dpi would have 558 million pixels, more than 60 million; choose a "
         "smaller "
         "size or resolution"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(conversion::figureSizeText(row.size) + " at " + std::to_string(row.dpi));
        EXPECT_EQ(conversion::figureSizeProblem(row.size, row.dpi, row.raster), row.problem);
    }
}

TEST(FigureRequest, SubjectIsTheStationElseTheFile) {
    EXPECT_EQ(conversion::figureSubject("a.csv", {}), "a.csv");
    conversion::StationDetails station;
    station.name = "PERTH AIRPORT";
    EXPECT_EQ(conversion::figureSubject("a.csv", station), "PERTH AIRPORT");
    station.number = "009021";
    EXPECT_EQ(conversion::figureSubject("a.csv", station), "PERTH AIRPORT (009021)");
}
