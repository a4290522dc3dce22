#pragma once

#include "AnalysisTable.h"
#include "OwnOutputs.h"
#include "RunResults.h"

#include <string_view>

namespace conversion {

// The monthly table for analysis: its header, and one row for each year and month of the file, in
// calendar order: the days, how many were measured, filled and missing, and over the measured days the
// mean exposure (in MJ/m2 and in kWh/m2, a day), the mean fraction and, with a site, the mean clearness
// index, sunshine hours, oktas and their share. The results must have kept their days.
inline constexpr std::string_view kMonthlyHeader =
    "month,station,reference,days,observed,filled,missing,mean_exposure_mj_m2,mean_exposure_kwh_m2,"
    "mean_fraction,mean_clearness_index,mean_sunshine_h,mean_cloud_oktas,mean_cloud_fraction\r\n";
static_assert(kMonthlyHeader.starts_with(kMonthlyHeaderStart), "known again as a monthly table");

// A day's exposure of 1 kWh/m2 is 3.6 MJ/m2: the installers' "peak sun hours".
inline constexpr double kMegajoulesPerKilowattHour = 3.6;

void appendMonthlyRows(const RunResults& results, const TableSource& source, const RowSink& sink);

} // namespace conversion
