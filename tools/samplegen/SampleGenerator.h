#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace samplegen {

struct SampleOptions {
    std::int64_t days = 365; // data lines after the header
    int firstYear = 1990;
    std::uint32_t seed = 1;
    double emptyRate = 0.02; // share of days whose value is left empty
    bool oddLines = false;   // also write the unusual line kinds a real file may hold
    std::string station = "066037";
};

// Writes a solar-exposure file: a header, then one line a day "IDCJAC0016,<station>,Y,MM,DD,V.V" with
// a clear-sky seasonal curve for the southern hemisphere, random cloudy days and some empty values.
// The same options always give the same bytes.
void writeSample(std::ostream& out, const SampleOptions& options);
std::string generateSample(const SampleOptions& options);

} // namespace samplegen
