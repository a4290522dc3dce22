#pragma once

#include "RecordParser.h"
#include "platform/System.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace conversion::detail {

// The records of a run in a few bytes each, kept in order for the second pass: a header byte with the
// value's kind and which date parts follow, the exposure when the line gave one, then each date part, the
// day and year as base-128 numbers (a date field of n digits takes at most n bytes). A record never
// takes more bytes than its line with its break, whatever the line. Bare records, of lines that give
// neither a date part nor an exposure (empty ones above all), are counted: a run of like ones is one
// header and its length, so that a file of nothing but line breaks costs no memory however long it is.
class RecordLog {
public:
    void append(const Record& record) {
        if (static_cast<std::size_t>(m_limit - m_next) < kLongestRecord) addBlock();
        std::uint8_t* p = m_next + 1;
        std::uint8_t header = static_cast<std::uint8_t>(record.kind);
        if (record.gaveExposure()) {
            std::memcpy(p, &record.exposure, sizeof record.exposure);
            p += sizeof record.exposure;
        }
        if (record.day) {
            header |= kHasDay;
            p = putNumber(p, *record.day);
        }
        if (record.month) {
            header |= kHasMonth;
            p = putNumber(p, *record.month);
        }
        if (record.year) {
            header |= kHasYear;
            p = putNumber(p, *record.year);
        } else if (p == m_next + 1) [[unlikely]] {
            return appendBare(header);
        }
        *m_next = header;
        m_next = p;
    }

    // Reads the records once: each block goes back to the system as soon as it has been read, so that the
    // second pass's memory grows into what the first pass's shrinks.
    class Cursor {
    public:
        explicit Cursor(RecordLog& log) : m_log(log) {}
        bool next(Record& record) {
            while (m_at == m_end) {
                if (m_block > 0) m_log.m_blocks[m_block - 1].bytes.reset();
                if (m_block == m_log.m_blocks.size()) return false;
                m_at = m_log.m_blocks[m_block].bytes.get();
                m_end = m_at + m_log.usedOf(m_block++);
            }
            const std::uint8_t* p = m_at;
            const std::uint8_t header = *p++;
            record = Record{};
            record.kind = static_cast<ValueKind>(header & kKind);
            if (record.gaveExposure()) {
                std::memcpy(&record.exposure, p, sizeof record.exposure);
                p += sizeof record.exposure;
            }
            if ((header & kHasDay) != 0) {
                record.day = getNumber(p);
            } else if ((header & kRun) != 0) [[unlikely]] {
                // The run's record is given again until its length is reached, and only then left.
                if (++m_given < getNumber(p)) return true;
                m_given = 0;
                m_at = p;
                return true;
            }
            if ((header & kHasMonth) != 0) record.month = getNumber(p);
            if ((header & kHasYear) != 0) record.year = getNumber(p);
            m_at = p;
            return true;
        }

    private:
        RecordLog& m_log;
        std::size_t m_block = 0;
        const std::uint8_t* m_at = nullptr;
        const std::uint8_t* m_end = nullptr;
        std::int32_t m_given = 0; // records given of the run at m_at
    };

private:
    // A bare record after a like one, with nothing between them, lengthens its run; the length is
    // written again in place (one byte more at most), which the room kept for a record allows.
    [[gnu::cold, gnu::noinline]] void appendBare(std::uint8_t header) {
        if (m_bare != nullptr && m_bareEnd == m_next && (*m_bare & kKind) == header) {
            const std::uint8_t* p = m_bare + 1;
            const std::int32_t length = (*m_bare & kRun) != 0 ? getNumber(p) : 1;
            if (length < std::numeric_limits<std::int32_t>::max()) {
                *m_bare = header | kRun;
                m_next = m_bareEnd = putNumber(m_bare + 1, length + 1);
                return;
            }
        }
        m_bare = m_next;
        *m_next++ = header;
        m_bareEnd = m_next;
    }

    void addBlock() {
        if (!m_blocks.empty())
            m_blocks.back().used = static_cast<std::size_t>(m_next - m_blocks.back().bytes.get());
        // Blocks double from a small first one, so that a short file takes little memory and a long
        // one few blocks.
        const std::size_t size =
            m_blocks.empty() ? kFirstBlock : std::min(2 * m_blocks.back().size, kLargestBlock);
        m_blocks.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(size), size, 0});
        m_next = m_blocks.back().bytes.get();
        m_limit = m_next + size;
        platform::os::adviseLargePages(m_next, size);
    }
    // The bytes taken in a block; the last block's run up to where the next record goes.
    std::size_t usedOf(std::size_t block) const {
        return block + 1 == m_blocks.size() ? static_cast<std::size_t>(m_next - m_blocks[block].bytes.get())
                                            : m_blocks[block].used;
    }

    static constexpr std::uint8_t kKind = 3;
    static constexpr std::uint8_t kHasDay = 4;
    static constexpr std::uint8_t kHasMonth = 8;
    static constexpr std::uint8_t kHasYear = 16;
    static constexpr std::uint8_t kRun = 32; // a bare record, given as often as the number after it says
    static_assert(static_cast<std::uint8_t>(ValueKind::NoValueColumn) <= kKind);
    static constexpr std::size_t kLongestRecord = 1 + 4 + 3 * 5;
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 12;
    static constexpr std::size_t kLargestBlock = std::size_t{8} << 20;

    static std::uint8_t* putNumber(std::uint8_t* p, std::int32_t number) {
        auto rest = static_cast<std::uint32_t>(number);
        for (; rest >= 0x80; rest >>= 7)
            *p++ = static_cast<std::uint8_t>(rest | 0x80);
        *p++ = static_cast<std::uint8_t>(rest);
        return p;
    }
    static std::int32_t getNumber(const std::uint8_t*& p) {
        // A day or a month takes one byte.
        std::uint32_t value = *p++;
        if (value < 0x80) return static_cast<std::int32_t>(value);
        value &= 0x7F;
        for (int shift = 7;; shift += 7) {
            const std::uint8_t byte = *p++;
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if (byte < 0x80) break;
        }
        return static_cast<std::int32_t>(value);
    }

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> m_blocks;
    std::uint8_t* m_next = nullptr;  // where the next record goes
    std::uint8_t* m_limit = nullptr; // the end of the last block
    std::uint8_t* m_bare = nullptr;  // the last bare record or run written
    std::uint8_t* m_bareEnd = nullptr;
};

// The plain code the record log is measured against (CLOUDCOVER_PLAIN_RECORDS): every record as it is.
class PlainRecords {
public:
    void append(const Record& record) { m_records.push_back(record); }

    class Cursor {
    public:
        explicit Cursor(PlainRecords& records) : m_records(records.m_records) {}
        bool next(Record& record) {
            if (m_at == m_records.size()) return false;
            record = m_records[m_at++];
            return true;
        }

    private:
        const std::vector<Record>& m_records;
        std::size_t m_at = 0;
    };

private:
    std::vector<Record> m_records;
};

} // namespace conversion::detail
