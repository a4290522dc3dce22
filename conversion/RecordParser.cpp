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

    void handleField(std::string_view field, std::int64_t number, Target target) {
        switch (target) {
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

    // A date field of up to nine digits, gathered while its delimiter was sought.
    void takeShortInteger(Target target, std::int32_t value) {
        (target == Target::Year ? m_year : target == Target::Month ? m_month : m_day) = value;
    }

    float result() const { return m_result; }

private:
    void readInteger(std::string_view field, std::int64_t number, std::int32_t& output) {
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
    std::array<Target, 7> targets{};
    for (std::int64_t number = 1; number <= 6; ++number)
        targets[number] = targetOf(number, columns);
    const std::int64_t lastColumn = std::max({dayColumn, monthColumn, yearColumn, valueColumn});
    LineReader reader(columns, day, month, year);

    // A delimiter closes the field before it; the end of the line closes a last field only when the
    // line does not end in a delimiter.
    std::int64_t fields = 0;
    const char* const end = line.data() + line.size();
    const char* pos = line.data();
    while (pos != end) {
        const std::int64_t number = ++fields;
        const Target target = number <= 6 ? targets[number] : Target::None;
        const char* const start = pos;
        if (target == Target::Year || target == Target::Month || target == Target::Day) {
            std::uint32_t value = 0;
            bool digitsOnly = true;
            for (; pos != end && !isDelimiterByte(*pos); ++pos) {
                const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*pos) - '0');
                digitsOnly = digitsOnly && digit <= 9;
                value = value * 10 + digit;
            }
            const auto length = static_cast<std::size_t>(pos - start);
            // Up to nine digits always fit, so the usual date field needs no range test.
            if (digitsOnly && length >= 1 && length <= 9)
                reader.takeShortInteger(target, static_cast<std::int32_t>(value));
            else
                reader.handleField(std::string_view(start, length), number, target);
        } else {
            while (pos != end && !isDelimiterByte(*pos))
                ++pos;
            reader.handleField(std::string_view(start, static_cast<std::size_t>(pos - start)), number,
                               target);
        }
        if (pos == end) break;
        ++pos;
        // Past the sixth field and every column, the fields that follow can change nothing.
        if (fields >= 6 && fields >= lastColumn) return reader.result();
    }
    return fields == 5 ? kFiveFields : reader.result();
}

} // namespace conversion
