#include "ConversionRun.h"
#include "Conversion.h"

#include "DayLines.h"
#include "ForeignInputs.h"
#include "Formatter.h"
#include "OutputNames.h"
#include "OwnOutputs.h"
#include "RecordBatches.h"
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

using Date = detail::LineDate;
using detail::ChunkWriter;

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

Record readRecord(std::string_view line, Index index) {
    try {
        return parseRecordLine(line);
    } catch (InputError& error) {
        error.setLineNumber(index + 1);
        throw;
    }
}

// A gap receives the mean of the first month with a valid day that closes after it: the gaps counted
// before gapsBefore that no earlier fill took.
struct Fill {
    std::int64_t gapsBefore;
    float value;
};

class Conversion {
public:
    // On threads threads where the input is large (see detail::Batching); 1 keeps to the calling thread.
    Conversion(conversion::LineReader& input, unsigned threads);
    // Once only: it reads the records away.
    void writeDays(ChunkWriter& cloudCover, ChunkWriter& combined, RunResults* results,
                   const ReferenceChoice& reference);
    platform::TextEncoding encoding() const { return m_encoding; }
    unsigned threads() const { return m_threads; }

private:
    // Inlined into the loop of lines, which calls it for every line.
    [[gnu::always_inline]] void take(const Record& record, Index index);
    void closeMonth();
    [[gnu::noinline]] void readInBatches(conversion::LineReader& input, Index lines);

    platform::TextEncoding m_encoding;
    unsigned m_threads;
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
Conversion::Conversion(conversion::LineReader& input, unsigned threads)
    : m_encoding(input.encoding()),
      m_threads(input.sizeHint() >= detail::batching().threadsFrom ? threads : 1) {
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
    if (m_threads > 1) {
        readInBatches(input, lines);
    } else {
        for (std::string_view line; input.next(line); ++lines) {
            refuseOtherProduct(line, lines);
            take(readRecord(line, lines), lines);
        }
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

// Pass 1's lines as the loop of lines takes them, their records read on the threads. A line whose reading
// raised there is read again in its turn, which raises the same error with its line number.
void Conversion::readInBatches(conversion::LineReader& input, Index lines) {
    detail::readRecordsInBatches(input, m_threads, [&](const detail::ParsedLines& batch) {
        auto again = batch.again.begin();
        for (std::size_t i = 0; i < batch.size(); ++i, ++lines) {
            if (again == batch.again.end() || *again != i) {
                take(batch.records[i], lines);
                continue;
            }
            ++again;
            const std::string_view line = batch.line(i);
            refuseOtherProduct(line, lines);
            take(readRecord(line, lines), lines);
        }
        if (batch.readError) std::rethrow_exception(batch.readError);
    });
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
    detail::MonthAndYearText monthAndYear;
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
        detail::writeDayLines(cloudCover, combined, monthAndYear, date, value, fraction);
        if (results != nullptr) countDay(*results, basis, date, value, fraction, kind, capped);
    }
    cloudCover.finish();
    combined.finish();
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
    // A large input's files take their chunks on threads of their own, as its lines were read.
    const bool behind = conversion.threads() > 1;
    ChunkWriter cloudCover(bounded(cloudCoverFile), conversion.encoding(), behind);
    ChunkWriter combined(bounded(combinedFile), platform::TextEncoding::Ansi, behind);
    conversion.writeDays(cloudCover, combined, results, reference);
    if (batch) return batch->commitPair(cloudCoverFile, combinedFile);
    platform::commitPair(cloudCoverFile, combinedFile);
    return std::nullopt;
}

std::optional<std::size_t> convert(conversion::LineReader input, const std::string& inputPath,
                                   const OutputPair& outputs, RunResults* results,
                                   const ReferenceChoice& reference, platform::BatchOfFiles* batch,
                                   unsigned threads,
                                   std::uint64_t outputLimit = std::numeric_limits<std::uint64_t>::max()) {
    Conversion conversion(input, threads);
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
                                       platform::BatchOfFiles* batch, unsigned threads) {
    refuseOverwriting(inputPath, outputs);
    return convert(conversion::LineReader::fromFile(inputPath), inputPath, outputs, results, reference, batch,
                   threads);
}

std::optional<std::size_t> convertContent(platform::ZipEntryReader content, const std::string& inputPath,
                                          const OutputPair& outputs, RunResults* results,
                                          const ReferenceChoice& reference, platform::BatchOfFiles* batch,
                                          unsigned threads) {
    refuseOverwriting(inputPath, outputs);
    const std::uint64_t outputLimit = content.outputLimit();
    return convert(
        conversion::LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(std::move(content))),
        inputPath, outputs, results, reference, batch, threads, outputLimit);
}

} // namespace detail

void runConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName, RunResults* results, const ReferenceChoice& reference) {
    detail::requireInput(inputPath);
    detail::convertFile(inputPath, outputPairIn(outputDirectory, outputName), results, reference);
}

} // namespace conversion
