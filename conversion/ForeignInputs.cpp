#include "ForeignInputs.h"

#include "ConversionRun.h"
#include "OutputNames.h"
#include "OwnOutputs.h"

#include <algorithm>
#include <string>
#include <utility>

namespace conversion {
namespace {

// Codes of the Bureau's climate data products (three letters after "IDC", four digits), named for the
// ones users download beside solar exposure.
bool isProductCode(std::string_view field) {
    if (field.size() != 10 || !field.starts_with("IDC")) return false;
    for (std::size_t i = 3; i < 10; ++i) {
        const char c = field[i];
        if (i < 6 ? !(c >= 'A' && c <= 'Z') : !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string productName(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"IDCJAC0001", "monthly rainfall"},
        {"IDCJAC0009", "daily rainfall"},
        {"IDCJAC0010", "daily maximum temperature"},
        {"IDCJAC0011", "daily minimum temperature"},
    };
    for (const auto& [known, name] : kNames)
        if (code == known) return " (" + std::string(name) + ")";
    return {};
}

} // namespace

void detail::refuseProductOf(std::string_view line, std::int64_t index) {
    const std::string_view field =
        line.substr(0, std::find_if(line.begin(), line.end(), detail::isDelimiter) - line.begin());
    if (field == kSolarExposureProduct || !isProductCode(field)) return;
    NotSolarExposureError error("This is the Bureau's product " + std::string(field) + productName(field) +
                                ", not daily solar exposure (" + std::string(kSolarExposureProduct) + ")");
    error.setLineNumber(index + 1);
    throw error;
}

void refuseOwnOutput(std::string_view header) {
    if (header == kCloudCoverHeader)
        throw NotSolarExposureError(
            "This is a cloud cover file written by this program, not a daily solar exposure file");
    if (header == kCombinedHeader)
        throw NotSolarExposureError("This is a combined exposure and cloud cover file written by this "
                                    "program, not a daily solar exposure file");
    if (isDetailsHeader(header))
        throw NotSolarExposureError(
            "This is a details file written by this program, not a daily solar exposure file");
    if (header.starts_with(kMonthlyHeaderStart))
        throw NotSolarExposureError(
            "This is a monthly table written by this program, not a daily solar exposure file");
}

} // namespace conversion
