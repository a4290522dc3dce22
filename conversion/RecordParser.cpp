#include "RecordParser.h"

#include "platform/NumberConversion.h"

#include <algorithm>
#include <array>

namespace conversion {
namespace {

// One lookup per character: the scan for delimiters is the parser's inner loop.
constexpr std::array<bool, 256> kDelimiters = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {',', ';', '/'})
        table[c] = true;
    return table;
}();

bool isDelimiterByte(char c) {
    return kDelimiters[static_cast<unsigned char>(c)];
}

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

// Up to nine digits always fit a 32-bit integer, so the common date field needs no range test; any
// other text goes the long way through the numeric test and the platform's conversion.
bool readShortInteger(std::string_view field, std::int32_t& value) {
    if (field.empty() || field.size() > 9) return false;
    std::int32_t number = 0;
    for (char c : field) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9) return false;
        number = number * 10 + static_cast<std::int32_t>(digit);
    }
    value = number;
    return true;
}

struct Columns {
    std::int32_t day, month, year, value;
};

enum class Target { None, Year, Month, Day, Value };

// When two columns share a number, the first one in this order for the field takes it; numeric
// fields after the sixth are passed over.
Target targetOf(std::int64_t number, const Columns& c) {
    switch (number) {
    case 1:
    case 2:
    case 3:
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        break;
    case 4:
        if (c.month == number) return Target::Month;
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        break;
    case 5:
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        if (c.year == number) return Target::Year;
        break;
    case 6:
        if (c.value == number) return Target::Value;
        if (c.year == number) return Target::Year;
        if (c.day == number) return Target::Day;
        if (c.month == number) return Target::Month;
        return Target::None;
    default:
        return Target::None;
    }
    return c.value == number ? Target::Value : Target::None;
}

class LineReader {
public:
    LineReader(const Columns& columns, std::int32_t& day, std::int32_t& month, std::int32_t& year)
        : m_columns(columns), m_day(day), m_month(month), m_year(year) {}

    void handleField(std::string_view field, std::int64_t number) {
        switch (targetOf(number, m_columns)) {
        case Target::None:
            // Only a value column beyond the sixth field gets here with a field of its own.
            if (number == m_columns.value && !passesNumericTest(field)) m_result = kNoValue;
            break;
        case Target::Year:
            readInteger(field, number, m_year);
            break;
        case Target::Month:
            readInteger(field, number, m_month);
            break;
        case Target::Day:
            readInteger(field, number, m_day);
            break;
        case Target::Value:
            if (!passesNumericTest(field))
                m_result = kNoValue;
            else // the record layout fixes '.' as the decimal mark, whatever the user's settings
                m_result = static_cast<float>(platform::StrToFloat(field, '.'));
            break;
        }
    }

    float result() const { return m_result; }

private:
    void readInteger(std::string_view field, std::int64_t number, std::int32_t& output) {
        if (readShortInteger(field, output)) return;
        if (!passesNumericTest(field)) {
            if (number == m_columns.value) m_result = kNoValue;
            return;
        }
        output = platform::StrToInt(field);
    }

    const Columns& m_columns;
    std::int32_t& m_day;
    std::int32_t& m_month;
    std::int32_t& m_year;
    float m_result = kNoValue;
};

} // namespace

float ReadLine(std::string_view line, std::int32_t dayColumn, std::int32_t monthColumn,
               std::int32_t yearColumn, std::int32_t valueColumn, std::int32_t& day, std::int32_t& month,
               std::int32_t& year) {
    if (line.empty()) return kNoValue;
    const Columns columns{dayColumn, monthColumn, yearColumn, valueColumn};
    const std::int64_t lastColumn = std::max({dayColumn, monthColumn, yearColumn, valueColumn});
    LineReader reader(columns, day, month, year);
    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    std::int64_t fields = 0;
    const char* const end = line.data() + line.size();
    const char* start = line.data();
    for (;;) {
        const char* pos = start;
        while (pos != end && !isDelimiterByte(*pos))
            ++pos;
        if (pos == end) {
            if (start != end)
                reader.handleField(std::string_view(start, static_cast<std::size_t>(end - start)), ++fields);
            break;
        }
        reader.handleField(std::string_view(start, static_cast<std::size_t>(pos - start)), ++fields);
        start = pos + 1;
        // Past the sixth field and every column, the fields that follow can change nothing.
        if (fields >= 6 && fields >= lastColumn) return reader.result();
    }
    return fields == 5 ? kFiveFields : reader.result();
}

} // namespace conversion
