#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace conversion {

// The first lines of the text files this program writes: how it knows them again, as outputs it may
// replace and as inputs that hold no exposure.
inline constexpr std::string_view kCloudCoverHeader = "#cloud,daily,fraction";
inline constexpr std::string_view kCombinedHeader = "#solar exposure-cloud cover,daily,fraction,fraction";
// The analysis tables' headers start so; columns may be added after these. Details tables of earlier
// versions are known by their own start.
inline constexpr std::string_view kDetailsHeaderStart = "date,station,reference,exposure_mj_m2,day_kind,";
inline constexpr std::string_view kEarlierDetailsHeaderStart = "date (YYYY-MM-DD),exposure (MJ/m2),day kind,";
inline constexpr std::string_view kMonthlyHeaderStart = "month,station,reference,days,observed,";
inline bool isDetailsHeader(std::string_view line) {
    return line.starts_with(kDetailsHeaderStart) || line.starts_with(kEarlierDetailsHeaderStart);
}

// The mark every figure carries: the PNG's "Software" text and the PDF's creator are kFigureMaker, and an
// SVG holds kSvgMark as a comment after its XML declaration.
inline constexpr std::string_view kFigureMaker = "cloudcover";
inline constexpr std::string_view kSvgMark = "<!-- made by cloudcover -->";

// The formats a figure is written in, by its file name's extension in lower case.
inline constexpr std::array<std::string_view, 3> kFigureFormats = {"png", "svg", "pdf"};
inline bool isFigureFormat(std::string_view extension) {
    return std::find(kFigureFormats.begin(), kFigureFormats.end(), extension) != kFigureFormats.end();
}

enum class OwnOutput { None, Empty, CloudCover, Combined, Details, Monthly, Figure };

// Which of this program's outputs the existing file at path is, by its first line or its figure's mark,
// whichever program wrote it. None for anything else, and for what cannot be read as a plain file.
OwnOutput ownOutputOf(const std::string& path);

} // namespace conversion
