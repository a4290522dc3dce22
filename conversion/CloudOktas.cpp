#include "CloudOktas.h"

#include "SolarRadiation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace conversion::oktas {
namespace {

// The curve's oktas at clear-sky indices 0, 0.05, ..., 1.20, linear between and flat beyond: the
// pool-adjacent-violators fit of the mean of the 9 am and 3 pm oktas on the index, over 11,651 observed days
// of 2007-2017 at Perth Airport (009021), Brisbane (040913), Sydney (066062) and Wagga Wagga (072150), from
// tools/fit-cloud-oktas.py. Chosen over Kasten and Czeplak with fitted coefficients (a 0.6806, b 1.5178) by
// its error on the station left out of the fit: RMSE 1.37 oktas against 1.40.
constexpr double kKnotStep = 0.05;
constexpr std::array<double, 25> kCurve = {8.0,   8.0,   7.813, 7.672, 7.551, 7.358, 7.256, 6.963, 6.904,
                                           6.699, 6.495, 6.239, 5.85,  5.481, 4.932, 4.601, 3.821, 2.723,
                                           1.884, 1.355, 1.079, 0.851, 0.827, 0.827, 0.827};

// The latitudes of the fit's stations, rounded outwards, and the band beyond them over which the curve
// gives way to the published form.
constexpr double kFitSouth = -36;
constexpr double kFitNorth = -27;
constexpr double kBlendBand = 2;

// 1 within the fit's latitudes, 0 beyond the band, linear between.
double fitWeight(double latitude) {
    const double beyond = std::max(kFitSouth - latitude, latitude - kFitNorth);
    return std::clamp(1 - beyond / kBlendBand, 0.0, 1.0);
}

} // namespace

Method methodAt(double latitude) {
    const double weight = fitWeight(latitude);
    return weight >= 1 ? Method::Fitted : weight > 0 ? Method::Blended : Method::Published;
}

const char* methodText(Method method) {
    switch (method) {
    case Method::Fitted:
        return "fitted";
    case Method::Blended:
        return "blended";
    case Method::Published:
        break;
    }
    return "published";
}

double fittedOktas(double clearSkyIndex) {
    if (std::isnan(clearSkyIndex)) return clearSkyIndex;
    const double at = std::clamp(clearSkyIndex / kKnotStep, 0.0, double(kCurve.size() - 1));
    const std::size_t below = std::min(std::size_t(at), kCurve.size() - 2);
    const double t = at - double(below);
    return kCurve[below] + t * (kCurve[below + 1] - kCurve[below]);
}

double cloudOktas(double exposure, double clearSky, double latitude) {
    const double published = solar::cloudOktas(exposure, clearSky);
    const double weight = fitWeight(latitude);
    if (weight <= 0) return published;
    const double fitted = fittedOktas(exposure / clearSky);
    return weight >= 1 ? fitted : weight * fitted + (1 - weight) * published;
}

} // namespace conversion::oktas
