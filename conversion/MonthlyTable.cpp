#include "MonthlyTable.h"

#include "DaySky.h"
#include "TableCells.h"

#include <cmath>
#include <map>
#include <utility>

namespace conversion {
namespace {

// A sum and its count, for a mean that is nothing without a value.
struct Mean {
    double sum = 0;
    std::int64_t count = 0;

    void add(std::optional<double> value) {
        if (!value || !std::isfinite(*value)) return;
        sum += *value;
        ++count;
    }
    std::optional<double> value() const {
        return count == 0 ? std::nullopt : std::optional(sum / double(count));
    }
};

// One year and month of the file; the means are over its measured days.
struct Month {
    std::int64_t days = 0;
    std::int64_t observed = 0;
    std::int64_t filled = 0;
    Mean exposure;
    Mean fraction;
    Mean clearness;
    Mean sunshine;
    Mean oktas;
};

void count(Month& month, const DayResult& day, const std::optional<solar::Site>& site) {
    ++month.days;
    if (day.kind == DayKind::Filled) ++month.filled;
    if (day.kind != DayKind::Observed) return;
    ++month.observed;
    month.exposure.add(day.exposure);
    month.fraction.add(day.fraction);
    if (!site) return;
    if (const std::optional<DaySky> sky = daySkyOf(day, *site)) {
        month.clearness.add(sky->clearness);
        month.sunshine.add(sky->sunshine);
        month.oktas.add(sky->oktas);
    }
}

void appendRow(std::string& text, std::pair<std::int32_t, std::int32_t> yearMonth, const Month& month,
               const char* reference, const TableSource& source) {
    appendDate(text, yearMonth.first, yearMonth.second);
    appendTextCell(text, source.station);
    appendTextCell(text, reference);
    appendIntegerCell(text, month.days);
    appendIntegerCell(text, month.observed);
    appendIntegerCell(text, month.filled);
    appendIntegerCell(text, month.days - month.observed - month.filled);
    const std::optional<double> exposure = month.exposure.value();
    appendNumberCell(text, exposure);
    appendNumberCell(text, exposure ? std::optional(*exposure / kMegajoulesPerKilowattHour) : std::nullopt);
    appendNumberCell(text, month.fraction.value());
    appendNumberCell(text, month.clearness.value());
    appendNumberCell(text, month.sunshine.value());
    const std::optional<double> oktas = month.oktas.value();
    appendNumberCell(text, oktas);
    appendNumberCell(text, oktas ? std::optional(cloudFractionOf(*oktas)) : std::nullopt);
    text += "\r\n";
}

} // namespace

void appendMonthlyRows(const RunResults& results, const TableSource& source, const RowSink& sink) {
    std::map<std::pair<std::int32_t, std::int32_t>, Month> months;
    for (const DayResult& day : results.days)
        count(months[{day.year, day.month}], day, source.site);
    const char* reference = referenceName(results.days.basis());
    std::string text;
    for (const auto& [yearMonth, month] : months) {
        appendRow(text, yearMonth, month, reference, source);
        sink.take(text);
    }
    sink.flush(text);
}

} // namespace conversion
