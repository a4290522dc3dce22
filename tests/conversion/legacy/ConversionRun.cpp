#include "ConversionRun.h"

#include "Memory.h"
#include "RecordParser.h"
#include "StringList.h"
#include "platform/FileSystem.h"
#include "platform/Formatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace legacy {

InvalidMonthError::InvalidMonthError(long long month, long long lineNumber)
    : platform::Exception("Invalid month " + std::to_string(month) + " in line " +
                          std::to_string(lineNumber)) {}

namespace {

using platform::Extended;
using Index = TStringList::Index;

constexpr std::int32_t kYearColumn = 3;
constexpr std::int32_t kMonthColumn = 4;
constexpr std::int32_t kDayColumn = 5;
constexpr std::int32_t kValueColumn = 6;

constexpr int kMonths = 13; // month numbers 0 to 12 index the tables directly
constexpr int kSlots = 20;
constexpr float kGapThreshold = 9000.0f; // every value from here up marks a day without an exposure

// Exposures, slot values and references are 32-bit floats, as the record parser delivers them; a
// month's sum is a 32-bit float rounded after every addition and its count a double. Sums of slots
// and the mean are formed with an Extended significand before they are rounded.
struct SlotRow {
    std::array<float, kSlots> slots{};
    // Most values of a full row are below every slot; the lowest slot turns them away at once.
    float lowest = 0;
};

// The first slot below the value takes it; nothing is shifted, so a row keeps high values, not
// necessarily the highest ones in order.
void offerToRow(SlotRow& row, float value) {
    if (!(row.lowest < value)) return;
    for (float& slot : row.slots) {
        if (slot < value) {
            slot = value;
            break;
        }
    }
    row.lowest = *std::min_element(row.slots.begin(), row.slots.end());
}

float referenceOf(const SlotRow& row) {
    Extended total = 0;
    for (float slot : row.slots)
        total += slot;
    return static_cast<float>(static_cast<Extended>(static_cast<float>(total)) / kSlots);
}

// The day's exposure over its month's reference, capped at 1. A reference of 0 gives an infinity or,
// for a zero exposure, a not-a-number that carries its sign bit on every processor.
double fractionOf(float value, float reference) {
    const double fraction = static_cast<double>(value) / static_cast<double>(reference);
    if (std::isnan(fraction)) return -std::numeric_limits<double>::quiet_NaN();
    return fraction > 1 ? 1 : fraction;
}

} // namespace

// Whatever the value column held before (nothing, or a value of 9000 and more) goes, so that the
// second pass reads the mean; the date columns stay as they are.
std::string detail::fillGapLine(std::string_view line, std::string_view meanText) {
    std::string filled;
    filled.reserve(line.size() + meanText.size() + 4);
    int delimiters = 0;
    std::size_t pos = 0;
    for (; pos < line.size() && delimiters < kValueColumn - 1; ++pos)
        if (detail::isDelimiter(line[pos])) ++delimiters;
    filled.append(line.substr(0, pos));
    // Only a five-field line ends before its value column: it gets the delimiter it lacks.
    for (; delimiters < kValueColumn - 1; ++delimiters)
        filled.push_back(',');
    std::size_t valueEnd = pos;
    while (valueEnd < line.size() && !detail::isDelimiter(line[valueEnd]))
        ++valueEnd;
    filled.append(meanText);
    filled.append(",i");
    filled.append(line.substr(valueEnd));
    return filled;
}

namespace {

// What the first pass learned of a line that the second may take without reading the line again: a
// value and a date that the line gives by itself. Eight bytes a line keep the run within its memory
// budget; a date that does not fit them is read again.
class KnownLine {
public:
    KnownLine() = default;
    static KnownLine of(float value, std::int32_t day, std::int32_t month, std::int32_t year) {
        const bool fits = day <= UINT8_MAX && month < kMonths && year <= UINT16_MAX;
        if (!fits) return {};
        return KnownLine(value, static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                         static_cast<std::uint16_t>(year));
    }
    bool isKnown() const { return m_month != kUnknown; }
    float value() const { return m_value; }
    std::int32_t day() const { return m_day; }
    std::int32_t month() const { return m_month; }
    std::int32_t year() const { return m_year; }

private:
    static constexpr std::uint8_t kUnknown = UINT8_MAX;
    KnownLine(float value, std::uint8_t day, std::uint8_t month, std::uint16_t year)
        : m_value(value), m_year(year), m_month(month), m_day(day) {}

    float m_value = 0;
    std::uint16_t m_year = 0;
    std::uint8_t m_month = kUnknown;
    std::uint8_t m_day = 0;
};
static_assert(sizeof(KnownLine) == 8);

class Conversion {
public:
    explicit Conversion(const std::string& inputPath) { m_input.loadFromFile(inputPath); }

    void gatherMonths();
    void computeReferences();
    void writeDays();
    void save(const std::string& cloudCoverPath, const std::string& combinedPath) const {
        m_input.saveToFile(cloudCoverPath);
        // A combined path that leads to the cloud cover file (through a link) would overwrite it unseen.
        if (platform::isSameFile(combinedPath, cloudCoverPath))
            throw platform::FileCreateError("Cannot create file \"" + combinedPath +
                                            "\". It is the cloud cover file");
        m_combined.saveToFile(combinedPath);
    }

private:
    // The one set of date variables of the run: a line whose date field is not a number keeps the
    // date of the line read before it.
    float readRecord(Index index) {
        return ReadLine(m_input.get(index), kDayColumn, kMonthColumn, kYearColumn, kValueColumn, m_day,
                        m_month, m_year);
    }
    float readDataLine(Index index) {
        const float value = readRecord(index);
        checkMonth(index);
        return value;
    }
    void checkMonth(Index index) const {
        if (m_month < 0 || m_month >= kMonths) throw InvalidMonthError(m_month, index + 1);
    }
    float readFirstTime(Index index);
    float readSecondTime(Index index);
    void fillPendingGaps(float sum, double count);

    TStringList m_input;
    TStringList m_combined;
    std::int32_t m_year = 0;
    std::int32_t m_month = 0;
    std::int32_t m_day = 0;
    std::array<SlotRow, kMonths> m_slots{};
    std::array<float, kMonths> m_references{};
    std::vector<Index> m_pendingGaps;
    std::vector<KnownLine> m_known; // by line index
};

// Pass 1: runs of lines with the same month number (whatever their year) are months; each month's
// gap days wait until a month with a valid day closes and receive its mean; the later valid days of
// each month are offered to its slot row.
void Conversion::gatherMonths() {
    readRecord(2); // the third line names the starting month; fewer lines fail here with the index error
    std::int32_t currentMonth = m_month;
    float sum = 0;
    double count = 0;
    const Index lines = m_input.count();
    m_known.resize(static_cast<std::size_t>(lines));
    for (Index i = 1; i < lines; ++i) {
        const float value = readFirstTime(i);
        if (m_month != currentMonth) {
            fillPendingGaps(sum, count);
            currentMonth = m_month;
            sum = 0;
            count = 0;
            // The opening line of a month starts its sum but is not offered to the slot row.
            if (value >= kGapThreshold) {
                m_pendingGaps.push_back(i);
            } else if (value != kNoValue) {
                sum = value;
                count = 1;
            }
            continue;
        }
        if (value >= kGapThreshold) {
            m_pendingGaps.push_back(i);
        } else if (value != kNoValue) {
            sum += value;
            count += 1;
            offerToRow(m_slots[static_cast<std::size_t>(currentMonth)], value);
        }
    }
    fillPendingGaps(sum, count);
}

// Reads a data line and remembers for the second pass what the line says by itself. A date field is
// never parsed as a negative number (only digits pass the numeric test), so a variable still at -1
// afterwards is one the line did not write: that part of its date comes from the line before it.
float Conversion::readFirstTime(Index index) {
    const std::int32_t carriedDay = std::exchange(m_day, -1);
    const std::int32_t carriedMonth = std::exchange(m_month, -1);
    const std::int32_t carriedYear = std::exchange(m_year, -1);
    const float value = readRecord(index);
    const bool ownDate = m_day >= 0 && m_month >= 0 && m_year >= 0;
    if (m_day < 0) m_day = carriedDay;
    if (m_month < 0) m_month = carriedMonth;
    if (m_year < 0) m_year = carriedYear;
    checkMonth(index);
    // A gap line may yet be filled, which changes its text.
    if (ownDate && value < kGapThreshold)
        m_known[static_cast<std::size_t>(index)] = KnownLine::of(value, m_day, m_month, m_year);
    return value;
}

// A line the first pass knows gives the same value and date again, whatever date is carried in; any
// other line is read again after the line before it, as the first pass read it.
float Conversion::readSecondTime(Index index) {
    const KnownLine& known = m_known[static_cast<std::size_t>(index)];
    if (!known.isKnown()) return readDataLine(index);
    m_day = known.day();
    m_month = known.month();
    m_year = known.year();
    return known.value();
}

// A month without a valid day leaves its gaps waiting for the next month that has one.
void Conversion::fillPendingGaps(float sum, double count) {
    if (count <= 0.1) return;
    const std::string meanText = platform::formatText("%0.3f", {static_cast<Extended>(sum) / count});
    for (Index line : m_pendingGaps)
        m_input.replace(line, detail::fillGapLine(m_input.get(line), meanText));
    m_pendingGaps.clear();
}

void Conversion::computeReferences() {
    // Month 0 keeps a reference of 0.
    for (std::size_t month = 1; month < kMonths; ++month)
        m_references[month] = referenceOf(m_slots[month]);
}

// A day's two output lines, "%i,%i,%i,%0.3f" and "%i,%i,%i,%0.3f,%0.3f" of day, month, year, (value,)
// fraction: laid out here rather than read from a format on every line, each number written once.
class DayLines {
public:
    DayLines(std::int32_t day, std::int32_t month, std::int32_t year, float value, double fraction) {
        char* p = m_combined;
        for (std::int32_t number : {day, month, year}) {
            p = platform::writeInteger(p, number);
            *p++ = ',';
        }
        char* const dateEnd = p;
        p = platform::writeFixed3(p, value);
        *p++ = ',';
        char* const fractionStart = p;
        m_combinedEnd = platform::writeFixed3(p, fraction);
        const auto dateLength = static_cast<std::size_t>(dateEnd - m_combined);
        const auto fractionLength = static_cast<std::size_t>(m_combinedEnd - fractionStart);
        copyBytes(m_cloudCover, m_combined, dateLength);
        copyBytes(m_cloudCover + dateLength, fractionStart, fractionLength);
        m_cloudCoverEnd = m_cloudCover + dateLength + fractionLength;
    }
    std::string_view cloudCover() const { return {m_cloudCover, m_cloudCoverEnd}; }
    std::string_view combined() const { return {m_combined, m_combinedEnd}; }

private:
    static constexpr std::size_t kRoom = 3 * (platform::kIntegerRoom + 1) + 2 * (platform::kFixed3Room + 1);
    char m_cloudCover[kRoom];
    char m_combined[kRoom];
    char* m_cloudCoverEnd;
    char* m_combinedEnd;
};

// Pass 2: every data line, filled or not, becomes its day's line in both outputs.
void Conversion::writeDays() {
    m_combined.reserve(m_input.count());
    m_combined.insert(0, "#solar exposure-cloud cover,daily,fraction,fraction");
    m_input.replace(0, "#cloud,daily,fraction");
    const Index lines = m_input.count();
    for (Index i = 1; i < lines; ++i) {
        const float value = readSecondTime(i);
        const double fraction = fractionOf(value, m_references[static_cast<std::size_t>(m_month)]);
        const DayLines day(m_day, m_month, m_year, value, fraction);
        m_input.replace(i, day.cloudCover());
        m_combined.insert(i, day.combined());
    }
}

} // namespace

bool RunConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName) {
    const std::string cloudCoverPath = outputDirectory + outputName;
    const std::string combinedPath = outputDirectory + "All" + outputName;
    if (!platform::fileExists(inputPath)) return false;
    // Saving over the input would destroy the very data the outputs come from.
    for (const std::string& outputPath : {cloudCoverPath, combinedPath})
        if (platform::isSameFile(outputPath, inputPath))
            throw platform::FileCreateError("Cannot create file \"" + outputPath +
                                            "\". It is the input file");

    Conversion conversion(inputPath);
    conversion.gatherMonths();
    conversion.computeReferences();
    conversion.writeDays();
    conversion.save(cloudCoverPath, combinedPath);
    return true;
}

} // namespace legacy
