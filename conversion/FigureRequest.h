#pragma once

#include "conversion/StationDetails.h"

#include <string>
#include <string_view>

namespace conversion {

// The size a figure is asked for, in the unit it was given in: "17x10cm", "1200x800" (pixels), "6.5x4in".
struct FigureSize {
    enum class Unit { Px, Mm, Cm, In };
    double width = 1200;
    double height = 800;
    Unit unit = Unit::Px;
    bool operator==(const FigureSize&) const = default;
};

// Pixels of a size given in px stand at this many to the inch unless a resolution is given, as on a
// desktop screen; so do the figure's own lengths (its text, marks and margins), which are fixed in inches.
inline constexpr int kDefaultDpi = 96;
inline constexpr FigureSize kDefaultFigureSize{};

// The units as written after the numbers, in the order of FigureSize::Unit.
inline constexpr std::string_view kFigureUnits[] = {"px", "mm", "cm", "in"};

// Reads "WIDTHxHEIGHT" with an optional unit (px when none) into size; an empty text, else what is wrong.
std::string parseFigureSize(std::string_view text, FigureSize& size);

// "17x10cm", "1200x800px": what parseFigureSize() reads back to the same size.
std::string figureSizeText(const FigureSize& size);

// The size in inches at dpi (which only a size in px needs).
double widthInches(const FigureSize& size, int dpi);
double heightInches(const FigureSize& size, int dpi);

// What makes no figure: a side under 1 cm or over 120 cm (A0 fits; a vector file draws its heat map as
// an image of three pixels a unit, which grows with the square of the side), a resolution outside 10 to 2400
// dpi, or, for a raster image, more than kMostFigurePixels pixels. An empty text, else what is wrong.
inline constexpr double kMostFigurePixels = 60e6;
std::string figureSizeProblem(const FigureSize& size, int dpi, bool raster);

// What a figure's title names by default: the station as its note (or the station table) gives it, with
// its number, else the input's file name.
std::string figureSubject(std::string_view fileName, const StationDetails& station);

} // namespace conversion
