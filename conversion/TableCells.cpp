#include "TableCells.h"

#include "Formatter.h"

#include <cmath>
#include <cstdio>

namespace conversion {

void appendNumberCell(std::string& row, std::optional<double> value) {
    row += ',';
    if (!value || !std::isfinite(*value)) return;
    char number[kFixed3Room];
    row.append(number, writeFixed3(number, *value));
}

void appendIntegerCell(std::string& row, std::int64_t value) {
    row += ',';
    row += std::to_string(value);
}

void appendTextCell(std::string& row, std::string_view text) {
    row += ',';
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += text;
        return;
    }
    row += '"';
    for (const char c : text) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

void appendDate(std::string& row, std::int32_t year, std::int32_t month, std::optional<std::int32_t> day) {
    char text[48];
    if (day)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(*day));
    else
        std::snprintf(text, sizeof text, "%04d-%02d", int(year), int(month));
    row += text;
}

} // namespace conversion
