#include "conversion/FigureRequest.h"

#include "conversion/Formatter.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace conversion {
namespace {

constexpr double kInchesPer[] = {0, 1 / 25.4, 1 / 2.54, 1}; // by unit; px depends on the resolution

double inches(double length, FigureSize::Unit unit, int dpi) {
    return unit == FigureSize::Unit::Px ? length / dpi : length * kInchesPer[int(unit)];
}

// A positive decimal number written out in full: no sign, no exponent, no "nan".
bool readLength(std::string_view text, double& value) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// "17", "8.5": as short as it reads back.
std::string lengthText(double value) {
    std::string text = fixed3Text(value);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

} // namespace

std::string parseFigureSize(std::string_view text, FigureSize& size) {
    const std::string_view usage = "a size is WIDTHxHEIGHT with px, mm, cm or in after it, e.g. 17x10cm";
    std::string_view numbers = text;
    FigureSize::Unit unit = FigureSize::Unit::Px;
    for (std::size_t i = 0; i < std::size(kFigureUnits); ++i)
        if (numbers.ends_with(kFigureUnits[i])) {
            unit = FigureSize::Unit(i);
            numbers.remove_suffix(kFigureUnits[i].size());
            break;
        }
    const std::size_t cross = numbers.find('x');
    double width = 0, height = 0;
    if (cross == std::string_view::npos || !readLength(numbers.substr(0, cross), width) ||
        !readLength(numbers.substr(cross + 1), height))
        return std::string(usage);
    size = {width, height, unit};
    return {};
}

std::string figureSizeText(const FigureSize& size) {
    return lengthText(size.width) + "x" + lengthText(size.height) + std::string(kFigureUnits[int(size.unit)]);
}

double widthInches(const FigureSize& size, int dpi) {
    return inches(size.width, size.unit, dpi);
}

double heightInches(const FigureSize& size, int dpi) {
    return inches(size.height, size.unit, dpi);
}

std::string figureSizeProblem(const FigureSize& size, int dpi, bool raster) {
    if (dpi < 10 || dpi > 2400) return "the resolution must be from 10 to 2400 dpi";
    constexpr double kLeast = 1 / 2.54, kMost = 120 / 2.54;
    const double width = widthInches(size, dpi), height = heightInches(size, dpi);
    if (!(width >= kLeast && height >= kLeast && width <= kMost && height <= kMost))
        return "each side of the figure must be from 1 cm to 120 cm (" + figureSizeText(size) + " at " +
               std::to_string(dpi) + " dpi is " + lengthText(width * 2.54) + "x" + lengthText(height * 2.54) +
               "cm)";
    if (raster && std::round(width * dpi) * std::round(height * dpi) > kMostFigurePixels)
        return "a PNG of " + figureSizeText(size) + " at " + std::to_string(dpi) + " dpi would have " +
               lengthText(std::round(std::round(width * dpi) * std::round(height * dpi) / 1e6)) +
               " million pixels, more than " + lengthText(kMostFigurePixels / 1e6) + " million" +
               "; choose a smaller size or resolution";
    return {};
}

std::string figureSubject(std::string_view fileName, const StationDetails& station) {
    if (station.name.empty()) return std::string(fileName);
    std::string subject = station.name;
    if (!station.number.empty()) subject += " (" + station.number + ")";
    return subject;
}

} // namespace conversion
