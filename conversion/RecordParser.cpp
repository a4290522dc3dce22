#include "RecordParser.h"

#include "platform/NumberConversion.h"

#include <array>

namespace conversion {
namespace {

enum class Column { Year, Month, Day, Value };

// The column rules:
// - Only the first six fields are read; a field feeds the column that has its number.
// - When columns share a number, the first of the field's row below that has it takes the field.
// - A date field that is a number sets its date part; any other text leaves the part as it was.
// - A value field that is a number gives the exposure; any other text (or no value field) gives
//   kNoValue, and a line of exactly five fields gives kFiveFields.
// - "A number" is digits with at most two '.' anywhere; the conversions then refuse what is not an
//   integer (a date) or a decimal (a value) with an error.
constexpr int kReadFields = 6;
constexpr std::array<std::array<Column, 4>, kReadFields> kPrecedence = {{
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 1
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 2
    {Column::Year, Column::Day, Column::Month, Column::Value}, // field 3
    {Column::Month, Column::Year, Column::Day, Column::Value}, // field 4
    {Column::Day, Column::Month, Column::Year, Column::Value}, // field 5
    {Column::Value, Column::Year, Column::Day, Column::Month}, // field 6
}};

bool isNumber(std::string_view field) {
    if (field.empty()) return false;
    int dots = 0;
    for (char c : field) {
        if (c == '.') {
            if (++dots > 2) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::size_t nextDelimiter(std::string_view line, std::size_t from) {
    while (from < line.size() && !detail::isDelimiter(line[from]))
        ++from;
    return from;
}

} // namespace

float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day, std::int32_t& month,
               std::int32_t& year) {
    const auto numberOf = [&](Column column) {
        switch (column) {
        case Column::Year:
            return yearColumn;
        case Column::Month:
            return monthColumn;
        case Column::Day:
            return dayColumn;
        case Column::Value:
            break;
        }
        return valueColumn;
    };
    const auto readDate = [](std::string_view field, std::int32_t& part) {
        if (isNumber(field)) part = platform::StrToInt(field);
    };

    float value = kNoValue;
    int fields = 0;
    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    for (std::size_t start = 0; start < line.size() && fields < kReadFields;) {
        const std::size_t end = nextDelimiter(line, start);
        const std::string_view field = line.substr(start, end - start);
        start = end + 1;
        ++fields;
        for (Column column : kPrecedence[static_cast<std::size_t>(fields - 1)]) {
            if (numberOf(column) != fields) continue;
            if (column == Column::Year) readDate(field, year);
            if (column == Column::Month) readDate(field, month);
            if (column == Column::Day) readDate(field, day);
            // The layout fixes '.' as the decimal mark, whatever the user's settings.
            if (column == Column::Value && isNumber(field))
                value = static_cast<float>(platform::StrToFloat(field, '.'));
            break;
        }
    }
    return fields == 5 ? kFiveFields : value;
}

} // namespace conversion
