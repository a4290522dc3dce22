#include "ConversionRun.h"
#include "Conversion.h"

#include "Formatter.h"
#include "OutputNames.h"
#include "OwnOutputs.h"
#include "RecordLog.h"
#include "RecordParser.h"
#include "conversion/LineReader.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace conversion {

InvalidMonthError::InvalidMonthError(long long month, long long lineNumber)
    : InputError("Invalid month " + std::to_string(month) + " in line " + std::to_string(lineNumber)) {
    setLineNumber(lineNumber);
}

NoExposureError::NoExposureError() : platform::Exception("The file has no day with a solar exposure value") {}

namespace {

#ifdef CLOUDCOVER_PLAIN_RECORDS
using Records = detail::PlainRecords;
#else
using Records = detail::RecordLog;
#endif
using Index = std::int64_t;

struct Date {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
};

// A line whose date part is not a number keeps that part of the line before it.
void takeDate(const Record& record, Date& date) {
    if (record.day) date.day = *record.day;
    if (record.month) date.month = *record.month;
    if (record.year) date.year = *record.year;
}

// The exposure the outputs give a day whose line gave none: a day without a usable value, and a gap
// without a value column that no month filled.
constexpr float kNoValueWritten = -9999.0f;
constexpr float kUnfilledWritten = 9999.0f;

// Each value's width, and why, is set out at Extended in NumberConversion.h.
struct SlotRow {
    std::array<float, kReferenceSlots> slots{};
    // Most values of a full row are below every slot; the lowest slot turns them away at once.
    float lowest = 0;
    std::int64_t offered = 0;
};

// The first slot below the value takes it; nothing is shifted, so a row keeps high values, not
// necessarily the highest ones in order.
void offerToRow(SlotRow& row, float value) {
    ++row.offered;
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
    return static_cast<float>(static_cast<Extended>(static_cast<float>(total)) / kReferenceSlots);
}

// The Bureau's daily solar exposure product; its data lines start with this code.
constexpr std::string_view kSolarExposureProduct = "IDCJAC0016";

// Codes of the Bureau's climate data products (three letters after "IDC", four digits), named for the
// ones users download beside solar exposure.
bool isProductCode(std::string_view field) {
    if (field.size() != 10 || !field.starts_with("IDC")) return false;
    for (std::size_t i = 3; i < 10; ++i) {
        const char c = field[i];
        if (i < 6 ? !(c >= 'A' && c <= 'Z') : !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string productName(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"IDCJAC0001", "monthly rainfall"},
        {"IDCJAC0009", "daily rainfall"},
        {"IDCJAC0010", "daily maximum temperature"},
        {"IDCJAC0011", "daily minimum temperature"},
    };
    for (const auto& [known, name] : kNames)
        if (code == known) return " (" + std::string(name) + ")";
    return {};
}

// A rainfall or temperature download has the same columns; its numbers would pass as exposures.
[[gnu::noinline]] void refuseProductOf(std::string_view line, Index index) {
    const std::string_view field =
        line.substr(0, std::find_if(line.begin(), line.end(), detail::isDelimiter) - line.begin());
    if (field == kSolarExposureProduct || !isProductCode(field)) return;
    NotSolarExposureError error("This is the Bureau's product " + std::string(field) + productName(field) +
                                ", not daily solar exposure (" + std::string(kSolarExposureProduct) + ")");
    error.setLineNumber(index + 1);
    throw error;
}

inline void refuseOtherProduct(std::string_view line, Index index) {
    // Most lines are solar exposure lines; they pass without a search for their first delimiter.
    constexpr std::size_t kCode = kSolarExposureProduct.size();
    if (!line.starts_with("IDC") || (line.starts_with(kSolarExposureProduct) &&
                                     (line.size() == kCode || detail::isDelimiter(line[kCode]))))
        return;
    refuseProductOf(line, index);
}

// Our own outputs given back would fail on their first number with a message that explains nothing.
void refuseOwnOutput(std::string_view header) {
    if (header == kCloudCoverHeader)
        throw NotSolarExposureError(
            "This is a cloud cover file written by this program, not a daily solar exposure file");
    if (header == kCombinedHeader)
        throw NotSolarExposureError("This is a combined exposure and cloud cover file written by this "
                                    "program, not a daily solar exposure file");
    if (isDetailsHeader(header))
        throw NotSolarExposureError(
            "This is a details file written by this program, not a daily solar exposure file");
    if (header.starts_with(kMonthlyHeaderStart))
        throw NotSolarExposureError(
            "This is a monthly table written by this program, not a daily solar exposure file");
}

Record readRecord(std::string_view line, Index index) {
    try {
        return parseRecordLine(line);
    } catch (InputError& error) {
        error.setLineNumber(index + 1);
        throw;
    }
}

// Gathers output lines and hands them to their file a chunk at a time, in the file's encoding.
class ChunkWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    ChunkWriter(Sink sink, platform::TextEncoding encoding)
        : m_sink(std::move(sink)), m_encoding(encoding), m_chunk(new char[kChunk]) {
        m_sink(platform::byteOrderMark(encoding));
    }
    // Room for n bytes (at most kLineRoom), to be followed by advance().
    char* room(std::size_t n) {
        if (kChunk - m_used < n) flush();
        return m_chunk.get() + m_used;
    }
    void advance(const char* end) { m_used = static_cast<std::size_t>(end - m_chunk.get()); }
    void writeLine(std::string_view text) {
        char* p = room(text.size() + 2);
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        *p++ = '\r';
        *p++ = '\n';
        advance(p);
    }
    void flush() {
        const std::string_view text(m_chunk.get(), m_used);
        m_used = 0;
        if (m_encoding != platform::TextEncoding::Utf16LE && m_encoding != platform::TextEncoding::Utf16BE) {
            m_sink(text);
            return;
        }
        m_wide.clear();
        platform::appendUtf16(m_wide, text, m_encoding == platform::TextEncoding::Utf16BE);
        m_sink(m_wide);
    }

    // A day's line: three dates, two numbers of up to kFixed3Room, their commas and the break.
    static constexpr std::size_t kLineRoom = 3 * (kIntegerRoom + 1) + 2 * (kFixed3Room + 1) + 2;

private:
    // A full chunk holds at least half a MiB, which a file takes as it is, without copying it into a
    // buffer of its own.
    static constexpr std::size_t kChunk = (std::size_t{1} << 19) + kLineRoom;
    Sink m_sink;
    platform::TextEncoding m_encoding;
    std::unique_ptr<char[]> m_chunk;
    std::size_t m_used = 0;
    std::string m_wide;
};

// Copies the n bytes of a text of a day's line. A word-at-a-time copy saved 4.2% of the instructions of
// a whole conversion (905 against 868 a line, callgrind, 1 million lines): too little to keep.
inline void copyIntoLine(char* to, const char* from, std::size_t n) {
    std::memcpy(to, from, n);
}

// The "month,year," of a day's line, laid out again only when either changes: most lines repeat the
// month and year of the line before.
class MonthAndYearText {
public:
    char* write(char* out, std::int32_t month, std::int32_t year) {
        if (m_length == 0 || month != m_month || year != m_year) {
            char* p = writeInteger(m_text, month);
            *p++ = ',';
            p = writeInteger(p, year);
            *p++ = ',';
            m_length = static_cast<std::size_t>(p - m_text);
            m_month = month;
            m_year = year;
        }
        // The whole buffer, whose size is known, in a few moves; a copy of the text's own length is a call.
        std::memcpy(out, m_text, sizeof m_text);
        return out + m_length;
    }

private:
    char m_text[2 * (kIntegerRoom + 1)] = {};
    std::size_t m_length = 0; // none laid out yet
    std::int32_t m_month = 0;
    std::int32_t m_year = 0;
};

// A gap receives the mean of the first month with a valid day that closes after it: the gaps counted
// before gapsBefore that no earlier fill took.
struct Fill {
    std::int64_t gapsBefore;
    float value;
};

class Conversion {
public:
    explicit Conversion(conversion::LineReader& input);
    // Once only: it reads the records away.
    void writeDays(ChunkWriter& cloudCover, ChunkWriter& combined, RunResults* results,
                   const ReferenceChoice& reference);
    platform::TextEncoding encoding() const { return m_encoding; }

private:
    // Inlined into the loop of lines, which calls it for every line.
    [[gnu::always_inline]] void take(const Record& record, Index index);
    void closeMonth();

    platform::TextEncoding m_encoding;
    Records m_log;
    std::size_t m_records = 0;
    std::vector<Fill> m_fills;
    std::array<SlotRow, kMonthCount> m_slots{};
    std::array<float, kMonthCount> m_references{};
    // Pass 1's date, where pass 2's starts too (the first line inherits from the last).
    Date m_date;
    std::int32_t m_currentMonth = 0;
    float m_sum = 0;
    // A count of days, kept whole; the mean divides in the extended width.
    std::uint64_t m_count = 0;
    std::int64_t m_gaps = 0;
    std::int64_t m_filledGaps = 0;
    bool m_anyExposure = false;
};

// Pass 1: runs of lines with the same month number (whatever their year) are months; each month's
// gap days wait until a month with a valid day closes and receive its mean; the later valid days of
// each month are offered to its slot row.
Conversion::Conversion(conversion::LineReader& input) : m_encoding(input.encoding()) {
    // The header is never read. The third line names the starting month and is read first; fewer
    // lines fail with the index error of a list.
    std::string secondLine;
    Record third;
    Index lines = 0;
    for (std::string_view line; lines < 3 && input.next(line); ++lines) {
        if (lines == 0) refuseOwnOutput(line);
        if (lines > 0) refuseOtherProduct(line, lines);
        if (lines == 1) secondLine = line;
        if (lines == 2) third = readRecord(line, 2);
    }
    if (lines < 3) conversion::raiseListIndexError(2, lines);
    takeDate(third, m_date);
    m_currentMonth = m_date.month;
    take(readRecord(secondLine, 1), 1);
    take(third, 2);
    for (std::string_view line; input.next(line); ++lines) {
        refuseOtherProduct(line, lines);
        take(readRecord(line, lines), lines);
    }
    closeMonth();
    if (!m_anyExposure) throw NoExposureError();

    // Month 0 keeps a reference of 0.
    for (std::size_t month = 1; month < kMonthCount; ++month)
        m_references[month] = referenceOf(m_slots[month]);
}

inline void Conversion::take(const Record& record, Index index) {
    takeDate(record, m_date);
    if (m_date.month < 0 || m_date.month >= std::int32_t(kMonthCount))
        throw InvalidMonthError(m_date.month, index + 1);
    m_log.append(record);
    ++m_records;
    m_anyExposure = m_anyExposure || record.kind == ValueKind::Observed;
    const bool opensMonth = m_date.month != m_currentMonth;
    if (opensMonth) {
        closeMonth();
        m_currentMonth = m_date.month;
        m_sum = 0;
        m_count = 0;
    }
    if (record.isGap()) {
        ++m_gaps;
    } else if (record.kind == ValueKind::Observed) {
        m_sum += record.exposure;
        m_count += 1;
        // The opening line of a month starts its sum but is not offered to the slot row.
        if (!opensMonth) offerToRow(m_slots[static_cast<std::size_t>(m_currentMonth)], record.exposure);
    }
}

// A month without a valid day leaves its gaps waiting for the next month that has one. A gap takes
// the mean as its three-decimal text reads.
void Conversion::closeMonth() {
    if (m_count == 0 || m_filledGaps == m_gaps) return;
    const std::string meanText = fixed3Text(static_cast<Extended>(m_sum) / m_count);
    m_fills.push_back({m_gaps, static_cast<float>(toExtended(meanText, '.'))});
    m_filledGaps = m_gaps;
}

// The outputs' -9999 and 9999 are markers, not exposures: in the results such a day has none, so it
// has no fraction, is never capped and counts towards no share of days.
[[gnu::noinline]] void appendWithoutExposure(DayList& days, const FractionBasis& basis, const Date& date,
                                             DayKind kind) {
    constexpr float kNoExposure = std::numeric_limits<float>::quiet_NaN();
    bool capped = false;
    const double fraction = basis.fraction(kNoExposure, date.year, date.month, date.day, capped);
    days.append({date.day, date.month, date.year, kNoExposure, fraction, kind, capped});
}

// Hands out the gap days' fills in file order: a gap takes the first fill that no earlier gap took and
// whose month closes after it.
class GapFills {
public:
    explicit GapFills(const std::vector<Fill>& fills) : m_next(fills.begin()), m_end(fills.end()) {}

    [[gnu::always_inline]] const Fill* next() {
        while (m_next != m_end && m_next->gapsBefore <= m_gaps)
            ++m_next;
        ++m_gaps;
        return m_next != m_end ? &*m_next : nullptr;
    }

private:
    std::vector<Fill>::const_iterator m_next;
    std::vector<Fill>::const_iterator m_end;
    std::int64_t m_gaps = 0;
};

// "%i,%i,%i,%0.3f,%0.3f" and "%i,%i,%i,%0.3f" of day, month, year, (value,) fraction: the combined line is
// laid out once, and the cloud cover line copied from its date and fraction.
[[gnu::always_inline]] inline void writeDayLines(ChunkWriter& cloudCover, ChunkWriter& combined,
                                                 MonthAndYearText& monthAndYear, const Date& date,
                                                 float value, double fraction) {
    char* const line = combined.room(ChunkWriter::kLineRoom);
    char* p = writeInteger(line, date.day);
    *p++ = ',';
    p = monthAndYear.write(p, date.month, date.year);
    const auto dateLength = static_cast<std::size_t>(p - line);
    p = writeFixed3(p, value);
    *p++ = ',';
    char* const fractionStart = p;
    p = writeFixed3(p, fraction);
    *p++ = '\r';
    *p++ = '\n';
    combined.advance(p);
    char* q = cloudCover.room(ChunkWriter::kLineRoom);
    copyIntoLine(q, line, dateLength);
    q += dateLength;
    copyIntoLine(q, fractionStart, static_cast<std::size_t>(p - fractionStart));
    cloudCover.advance(q + (p - fractionStart));
}

// The results start with each month's reference and slots, before its days are counted in.
void startResults(RunResults& results, const FractionBasis& basis, const ReferenceChoice& reference,
                  std::size_t records, const std::array<SlotRow, kMonthCount>& slots,
                  const std::array<float, kMonthCount>& references) {
    results.days.restart(basis, results.keepDays, reference.suspectsAt);
    // Grown by doubling, the list could take nearly twice its size at the end.
    if (results.keepDays) results.days.reserve(records);
    for (std::size_t month = 0; month < kMonthCount; ++month)
        results.months[month] = {
            references[month], slots[month].offered,
            static_cast<std::int32_t>(std::count_if(slots[month].slots.begin(), slots[month].slots.end(),
                                                    [](float slot) { return slot > 0; }))};
}

[[gnu::always_inline]] inline void countDay(RunResults& results, const FractionBasis& basis, const Date& date,
                                            float value, double fraction, DayKind kind, bool capped) {
    MonthResult& month = results.months[static_cast<std::size_t>(date.month)];
    ++month.days;
    if (hasExposure(kind)) {
        month.capped += capped ? 1 : 0;
        results.days.append({date.day, date.month, date.year, value, fraction, kind, capped});
    } else {
        appendWithoutExposure(results.days, basis, date, kind);
    }
}

// Pass 2: every data line becomes its day's line in both outputs.
void Conversion::writeDays(ChunkWriter& cloudCover, ChunkWriter& combined, RunResults* results,
                           const ReferenceChoice& reference) {
    cloudCover.writeLine(kCloudCoverHeader);
    combined.writeLine(kCombinedHeader);
    const FractionBasis basis{m_references, reference.clearSky};
    if (results != nullptr) startResults(*results, basis, reference, m_records, m_slots, m_references);
    Date date = m_date;
    GapFills fills(m_fills);
    MonthAndYearText monthAndYear;
    Records::Cursor cursor(m_log);
    for (Record record; cursor.next(record);) {
        takeDate(record, date);
        // What the line writes as its exposure, and what kind of day that makes it.
        float value = record.exposure;
        DayKind kind = DayKind::Observed;
        if (record.kind == ValueKind::NoValue) {
            value = kNoValueWritten;
            kind = DayKind::NoValue;
        } else if (record.isGap()) {
            const Fill* fill = fills.next();
            kind = fill != nullptr ? DayKind::Filled : DayKind::Unfilled;
            if (fill != nullptr)
                value = fill->value;
            else if (record.kind == ValueKind::NoValueColumn)
                value = kUnfilledWritten;
        }
        bool capped = false;
        const double fraction = basis.fraction(value, date.year, date.month, date.day, capped);
        writeDayLines(cloudCover, combined, monthAndYear, date, value, fraction);
        if (results != nullptr) countDay(*results, basis, date, value, fraction, kind, capped);
    }
    cloudCover.flush();
    combined.flush();
}

// Saving over the input would destroy the very data the outputs come from.
void refuseOverwriting(const std::string& inputPath, const OutputPair& outputs) {
    for (const std::string& outputPath : {outputs.cloudCover, outputs.combined})
        if (platform::isSameFile(outputPath, inputPath))
            throw platform::FileCreateError("Cannot create file \"" + platform::printable(outputPath) +
                                            "\". It is the input file");
}

// The one place that writes files: both outputs, after both passes have succeeded. They are replaced
// together or not at all, so no truncated or mismatched pair is ever left. Inlined into the run with its
// first pass, the loop of lines took 2 instructions a line more (callgrind, 1 million lines).
[[gnu::noinline]] std::optional<std::size_t>
writeOutputs(Conversion& conversion, const std::string& inputPath, const OutputPair& outputs,
             RunResults* results, const ReferenceChoice& reference, std::uint64_t outputLimit,
             platform::BatchOfFiles* batch) {
    platform::ReplacingFile cloudCoverFile(outputs.cloudCover, batch);
    platform::ReplacingFile combinedFile(outputs.combined, batch);
    // An output that another file took the place of while this run waited for its turn is replaced
    // only when it is one of ours and not the input.
    const auto recheck = [&inputPath](const std::string& target) -> std::string {
        if (platform::isSameFile(target, inputPath)) return "It is the input file";
        if (ownOutputOf(target) == OwnOutput::None)
            return "It changed while this run waited for its turn and is not a cloudcover output now, so "
                   "nothing was written: look at it, then run again";
        return {};
    };
    cloudCoverFile.recheckWith(recheck);
    combinedFile.recheckWith(recheck);
    // A combined path that leads to the cloud cover file (through a link) would overwrite it unseen.
    if (combinedFile.sameTargetAs(cloudCoverFile))
        throw platform::FileCreateError("Cannot create file \"" + platform::printable(outputs.combined) +
                                        "\". It is the cloud cover file");
    // Each output's bytes are counted as they are written, whatever the input claimed.
    const auto bounded = [outputLimit](platform::ReplacingFile& file) {
        return [&file, outputLimit, written = std::uint64_t{0}](std::string_view bytes) mutable {
            written += bytes.size();
            if (written > outputLimit)
                throw platform::WriteError("Stream write error: \"" + platform::printable(file.path()) +
                                           "\" would grow beyond " + std::to_string(outputLimit) +
                                           " bytes, as much as the archive's entry may hold (1000 times its "
                                           "compressed size, at most 1 GiB); nothing was written");
            file.write(bytes);
        };
    };
    ChunkWriter cloudCover(bounded(cloudCoverFile), conversion.encoding());
    ChunkWriter combined(bounded(combinedFile), platform::TextEncoding::Ansi);
    conversion.writeDays(cloudCover, combined, results, reference);
    if (batch) return batch->commitPair(cloudCoverFile, combinedFile);
    platform::commitPair(cloudCoverFile, combinedFile);
    return std::nullopt;
}

std::optional<std::size_t> convert(conversion::LineReader input, const std::string& inputPath,
                                   const OutputPair& outputs, RunResults* results,
                                   const ReferenceChoice& reference, platform::BatchOfFiles* batch,
                                   std::uint64_t outputLimit = std::numeric_limits<std::uint64_t>::max()) {
    Conversion conversion(input);
    return writeOutputs(conversion, inputPath, outputs, results, reference, outputLimit, batch);
}

} // namespace

namespace detail {

void requireInput(const std::string& path) {
    if (!platform::fileExists(path))
        throw MissingInputError(platform::os::isDirectory(path) ? "Is a directory" : "No such file");
}

std::optional<std::size_t> convertFile(const std::string& inputPath, const OutputPair& outputs,
                                       RunResults* results, const ReferenceChoice& reference,
                                       platform::BatchOfFiles* batch) {
    refuseOverwriting(inputPath, outputs);
    return convert(conversion::LineReader::fromFile(inputPath), inputPath, outputs, results, reference,
                   batch);
}

std::optional<std::size_t> convertContent(platform::ZipEntryReader content, const std::string& inputPath,
                                          const OutputPair& outputs, RunResults* results,
                                          const ReferenceChoice& reference, platform::BatchOfFiles* batch) {
    refuseOverwriting(inputPath, outputs);
    const std::uint64_t outputLimit = content.outputLimit();
    return convert(
        conversion::LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(std::move(content))),
        inputPath, outputs, results, reference, batch, outputLimit);
}

} // namespace detail

void runConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName, RunResults* results, const ReferenceChoice& reference) {
    detail::requireInput(inputPath);
    detail::convertFile(inputPath, outputPairIn(outputDirectory, outputName), results, reference);
}

} // namespace conversion
