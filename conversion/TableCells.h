#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// The cells of the analysis tables, each after a comma: a table a spreadsheet or a data-frame reader loads
// as it is, so what is unknown is an empty cell, never a marker or an infinity.

// Three decimals; empty for nothing, and for an infinity or a not-a-number.
void appendNumberCell(std::string& row, std::optional<double> value);
void appendIntegerCell(std::string& row, std::int64_t value);
// Quoted, with its quotes doubled, when it holds a comma, a quote or a line break (RFC 4180).
void appendTextCell(std::string& row, std::string_view text);
// YEAR-MM-DD, or YEAR-MM without a day; the numbers as the file gave them.
void appendDate(std::string& row, std::int32_t year, std::int32_t month,
                std::optional<std::int32_t> day = {});

} // namespace conversion
