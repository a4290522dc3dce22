#pragma once

#include "RunResults.h"
#include "SolarRadiation.h"

#include <optional>
#include <string>

namespace conversion {

// The per-day CSV for analysis: one header row naming every column with its unit, then one row a day in
// file order: date, exposure after filling, day kind, capped, the reference used and the fraction; with a
// site also Ra, the clear-sky exposure, the clearness index, the day length, sunshine hours and oktas
// (after FAO-56, and CloudOktas.h for the oktas), and the suspect days. The results must have kept
// their days; the reference is the one they were divided by. Writes it to path, replacing the file only once
// it is complete.
void WriteDayDetails(const std::string& path, const RunResults& results,
                     const std::optional<solar::Site>& site);

} // namespace conversion
