#include "AnalysisTable.h"

#include "DayDetails.h"
#include "MonthlyTable.h"

namespace conversion {

AnalysisTable::AnalysisTable(const std::string& path, Kind kind) : m_file(path), m_kind(kind) {
    m_file.write(kind == Kind::Details ? kDayDetailsHeader : kMonthlyHeader);
}

void AnalysisTable::add(const RunResults& results, const TableSource& source) {
    const RowSink sink{[this](std::string_view chunk) { m_file.write(chunk); }};
    if (m_kind == Kind::Details)
        appendDayDetails(results, source, sink);
    else
        appendMonthlyRows(results, source, sink);
}

} // namespace conversion
