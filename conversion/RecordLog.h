#pragma once

#include "RecordParser.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace conversion::detail {

inline constexpr float kGapThreshold = 9000.0f; // every value from here up marks a day without an exposure

struct Date {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
};

// One data line as the record parser read it; a date part the line did not write itself is -1.
struct Record {
    float value = kNoValue;
    Date own{-1, -1, -1};

    // A line whose date part is not a number keeps that part of the line before it.
    void dateInto(Date& date) const {
        if (own.day >= 0) date.day = own.day;
        if (own.month >= 0) date.month = own.month;
        if (own.year >= 0) date.year = own.year;
    }
    bool isGap() const { return value >= kGapThreshold; }
    bool hasExposure() const { return value < kGapThreshold && value != kNoValue; }
};

// The records of a run in a few bytes each, kept in order for the second pass: a header byte that
// says what follows, the value unless the line had none, then each date part the line wrote, the
// day and year as base-128 numbers (a date field of n digits takes at most n bytes). A record never
// takes more bytes than its line with its break, whatever the line.
class RecordLog {
public:
    void append(const Record& record) {
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < kLongestRecord) {
            // Blocks double from a small first one, so that a short file takes little memory and a
            // long one few blocks.
            const std::size_t size =
                m_blocks.empty() ? kFirstBlock : std::min(2 * m_blocks.back().size, kLargestBlock);
            m_blocks.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(size), size, 0});
            platform::adviseLargeBlock(m_blocks.back().bytes.get(), size);
        }
        Block& block = m_blocks.back();
        std::uint8_t* const start = block.bytes.get() + block.used;
        std::uint8_t* p = start + 1;
        std::uint8_t header = 0;
        if (record.value != kNoValue) {
            header |= kHasValue;
            std::memcpy(p, &record.value, sizeof record.value);
            p += sizeof record.value;
        }
        if (record.own.day >= 0) {
            header |= kHasDay;
            p = putNumber(p, record.own.day);
        }
        if (record.own.month >= 0) {
            header |= kHasMonth;
            p = putNumber(p, record.own.month);
        }
        if (record.own.year >= 0) {
            header |= kHasYear;
            p = putNumber(p, record.own.year);
        }
        *start = header;
        block.used = static_cast<std::size_t>(p - block.bytes.get());
    }

    class Cursor {
    public:
        explicit Cursor(const RecordLog& log) : m_log(log) {}
        bool next(Record& record) {
            while (m_position == blockUsed()) {
                if (++m_block >= m_log.m_blocks.size()) return false;
                m_position = 0;
            }
            const std::uint8_t* p = m_log.m_blocks[m_block].bytes.get() + m_position;
            const std::uint8_t header = *p++;
            record = Record{};
            if ((header & kHasValue) != 0) {
                std::memcpy(&record.value, p, sizeof record.value);
                p += sizeof record.value;
            }
            if ((header & kHasDay) != 0) p = getNumber(p, record.own.day);
            if ((header & kHasMonth) != 0) p = getNumber(p, record.own.month);
            if ((header & kHasYear) != 0) p = getNumber(p, record.own.year);
            m_position = static_cast<std::size_t>(p - m_log.m_blocks[m_block].bytes.get());
            return true;
        }

    private:
        std::size_t blockUsed() const {
            return m_block < m_log.m_blocks.size() ? m_log.m_blocks[m_block].used : 0;
        }
        const RecordLog& m_log;
        std::size_t m_block = 0;
        std::size_t m_position = 0;
    };

private:
    static constexpr std::uint8_t kHasValue = 1;
    static constexpr std::uint8_t kHasDay = 2;
    static constexpr std::uint8_t kHasMonth = 4;
    static constexpr std::uint8_t kHasYear = 8;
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
    static const std::uint8_t* getNumber(const std::uint8_t* p, std::int32_t& number) {
        std::uint32_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = *p++;
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if (byte < 0x80) break;
        }
        number = static_cast<std::int32_t>(value);
        return p;
    }

    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> m_blocks;
};

} // namespace conversion::detail
