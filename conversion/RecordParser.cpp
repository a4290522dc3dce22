#include "RecordParser.h"

#include "platform/NumberConversion.h"

namespace conversion {
namespace {

// Digits and at most two '.', anywhere: the conversions decide what such a text is worth.
bool passesNumericTest(std::string_view field) {
    if (field.empty()) return false;
    int dots = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9') continue;
        if (c == '.' && dots < 2) {
            ++dots;
            continue;
        }
        return false;
    }
    return true;
}

struct Columns {
    std::int32_t day, month, year, value;
};

class LineReader {
public:
    LineReader(const Columns& columns, std::int32_t& day, std::int32_t& month, std::int32_t& year)
        : m_columns(columns), m_day(day), m_month(month), m_year(year) {}

    void handleField(std::string_view field, std::int64_t number) {
        const Columns& c = m_columns;
        // A field no column asks for is never looked at.
        if (number != c.year && number != c.month && number != c.day && number != c.value) return;
        if (!passesNumericTest(field)) {
            if (number == c.value) m_result = kNoValue;
            return;
        }
        // When two columns share a number, the first one in this order for the field takes it.
        switch (number) {
        case 1:
        case 2:
        case 3:
            takeFirstMatch(field, number, {Year, Day, Month, Value});
            break;
        case 4:
            takeFirstMatch(field, number, {Month, Year, Day, Value});
            break;
        case 5:
            takeFirstMatch(field, number, {Day, Month, Year, Value});
            break;
        case 6:
            takeFirstMatch(field, number, {Value, Year, Day, Month});
            break;
        default:
            break; // numeric fields after the sixth are passed over
        }
    }

    float result() const { return m_result; }

private:
    enum Target { Year, Month, Day, Value };

    void takeFirstMatch(std::string_view field, std::int64_t number, std::initializer_list<Target> order) {
        for (Target target : order) {
            if (columnOf(target) != number) continue;
            switch (target) {
            case Year:
                m_year = platform::StrToInt(field);
                break;
            case Month:
                m_month = platform::StrToInt(field);
                break;
            case Day:
                m_day = platform::StrToInt(field);
                break;
            case Value:
                // The record layout fixes '.' as the decimal mark, whatever the user's settings.
                m_result = static_cast<float>(platform::StrToFloat(field, '.'));
                break;
            }
            return;
        }
    }

    std::int32_t columnOf(Target target) const {
        switch (target) {
        case Year:
            return m_columns.year;
        case Month:
            return m_columns.month;
        case Day:
            return m_columns.day;
        case Value:
            break;
        }
        return m_columns.value;
    }

    const Columns& m_columns;
    std::int32_t& m_day;
    std::int32_t& m_month;
    std::int32_t& m_year;
    float m_result = kNoValue;
};

} // namespace

float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day,
               std::int32_t& month, std::int32_t& year) {
    if (line.empty()) return kNoValue;
    const Columns columns{dayColumn, monthColumn, yearColumn, valueColumn};
    LineReader reader(columns, day, month, year);
    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    std::int64_t fields = 0;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (detail::isDelimiter(line[pos])) {
            reader.handleField(line.substr(start, pos - start), ++fields);
            start = pos + 1;
        }
    }
    if (start < line.size()) reader.handleField(line.substr(start), ++fields);
    return fields == 5 ? kFiveFields : reader.result();
}

} // namespace conversion
