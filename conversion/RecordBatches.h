#pragma once

#include "LineReader.h"
#include "RecordParser.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The first pass's reading of a large input on several threads: the lines are cut on the calling thread,
// as LineReader cuts them, and parsed into records on the others, a batch at a time.
namespace conversion::detail {

// A batch of lines in file order, and their records.
struct ParsedLines {
    std::string text;                // the lines, one after another, without their breaks
    std::vector<std::uint32_t> ends; // where each line ends in text
    std::vector<Record> records;     // each line's record, unless it is to be read again
    // Lines (ascending) whose reading raised: the calling thread reads them again, in their turn, so that
    // what they raise names their line and comes after what the lines before them raise.
    std::vector<std::uint32_t> again;
    // What cutting the line after the last one raised, to be raised once these lines are taken.
    std::exception_ptr readError;

    std::size_t size() const { return ends.size(); }
    std::string_view line(std::size_t i) const {
        const std::uint32_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(start, ends[i] - start);
    }
};

// How large inputs are cut. Below threadsFrom bytes an input is converted on the calling thread alone:
// threads would cost more than they save, and the window and small files start none. A batch is large
// enough that a thread's share dwarfs handing it over, small enough that a few stay in the processor's
// caches. Only tests change them (before a run), to cut small inputs at odd places.
struct Batching {
    std::size_t threadsFrom = std::size_t{4} << 20;
    std::size_t lines = 8192;
    std::size_t bytes = std::size_t{1} << 19;
};
Batching& batching();

// Reads the rest of the input in batches parsed on threads (at most 3), and hands each batch, in file
// order, to take on the calling thread. Twice as many batches as threads are held at once.
void readRecordsInBatches(LineReader& input, unsigned threads,
                          const std::function<void(const ParsedLines&)>& take);

} // namespace conversion::detail
