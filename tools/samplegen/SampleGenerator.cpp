#include "SampleGenerator.h"

#include "conversion/Calendar.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace samplegen {
namespace {

// A small generator of our own, so that the same seed gives the same file with every library.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(0x9E3779B97F4A7C15ULL ^ seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

struct Date {
    int year, month, day, dayOfYear;
    void advance() {
        ++dayOfYear;
        if (++day <= conversion::daysInMonth(year, month)) return;
        day = 1;
        if (++month <= 12) return;
        month = 1;
        ++year;
        dayOfYear = 1;
    }
};

// Clear-sky exposure in MJ/m*m: highest around mid-January, lowest around mid-July.
double clearSky(int dayOfYear) {
    constexpr double kPi = 3.14159265358979323846;
    return 21.0 + 9.5 * std::cos(2 * kPi * (dayOfYear - 15) / 365.25);
}

// The unusual line kinds, cycled through on roughly one day in fifty.
std::string oddLine(std::uint64_t kind, const std::string& station, const Date& d, double value) {
    char buffer[160];
    switch (kind % 8) {
    case 0: // day without delimiter after it
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d", station.c_str(), d.year, d.month,
                      d.day);
        break;
    case 1: // a value of 9000 or more marks a gap too
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,9999.9", station.c_str(), d.year,
                      d.month, d.day);
        break;
    case 2: // no usable value, and a column after it
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,n/a,x", station.c_str(), d.year,
                      d.month, d.day);
        break;
    case 3: // semicolons and slashes cut fields as commas do
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016;%s;%d/%02d/%02d;%.1f", station.c_str(), d.year,
                      d.month, d.day, value);
        break;
    case 4: // a trailing delimiter and a note after the value
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,%.1f,Y,", station.c_str(), d.year,
                      d.month, d.day, value);
        break;
    case 5: // an empty value column followed by nothing
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,,", station.c_str(), d.year, d.month,
                      d.day);
        break;
    case 6: // a month number written with a leading zero run and a long decimal
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,000%d,%02d,%.6f", station.c_str(), d.year,
                      d.month, d.day, value);
        break;
    default: // a date field that is not a number keeps the previous line's date
        std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,dd,%.1f", station.c_str(), d.year,
                      d.month, value);
        break;
    }
    return buffer;
}

} // namespace

void writeSample(std::ostream& out, const SampleOptions& options) {
    Random random(options.seed);
    out << "Product code,Bureau of Meteorology station number,Year,Month,Day,"
           "Daily global solar exposure (MJ/m*m)\n";
    Date date{options.firstYear, 1, 1, 1};
    char buffer[96];
    for (std::int64_t i = 0; i < options.days; ++i, date.advance()) {
        const double clear = clearSky(date.dayOfYear);
        // Most days are near clear; about a third lose much of the sun to cloud.
        const double cloud =
            random.uniform() < 0.65 ? 0.85 + 0.15 * random.uniform() : 0.15 + 0.7 * random.uniform();
        const double value = std::round(clear * cloud * 10) / 10;
        if (options.oddLines && random.uniform() < 0.02) {
            out << oddLine(random.next(), options.station, date, value) << '\n';
            continue;
        }
        if (random.uniform() < options.emptyRate) {
            std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,", options.station.c_str(),
                          date.year, date.month, date.day);
        } else {
            std::snprintf(buffer, sizeof buffer, "IDCJAC0016,%s,%d,%02d,%02d,%.1f", options.station.c_str(),
                          date.year, date.month, date.day, value);
        }
        out << buffer << '\n';
    }
}

std::string generateSample(const SampleOptions& options) {
    std::ostringstream out;
    writeSample(out, options);
    return out.str();
}

} // namespace samplegen
