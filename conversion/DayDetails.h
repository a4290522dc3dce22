#pragma once

#include "AnalysisTable.h"
#include "OwnOutputs.h"
#include "RunResults.h"

#include <string>
#include <string_view>

namespace conversion {

// The per-day table for analysis: its header, and one row a day in file order: date, station, reference,
// exposure after filling, day kind, capped, the reference's value and the fraction; with a site also Ra,
// the clear-sky exposure, the day length and, for measured days, the clearness index, sunshine hours,
// oktas and their share (after FAO-56 and Kasten-Czeplak, see DaySky.h), and the suspect mark. The results
// must have kept their days; the reference is the one they were divided by.
inline constexpr std::string_view kDayDetailsHeader =
    "date,station,reference,exposure_mj_m2,day_kind,capped,reference_mj_m2,fraction,ra_mj_m2,"
    "clear_sky_mj_m2,clearness_index,day_length_h,sunshine_h,cloud_oktas,cloud_fraction,suspect\r\n";
static_assert(kDayDetailsHeader.starts_with(kDetailsHeaderStart), "known again as a details table");
void appendDayDetails(const RunResults& results, const TableSource& source, const RowSink& sink);

} // namespace conversion
