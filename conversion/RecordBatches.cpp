#include "RecordBatches.h"

#include "Errors.h"
#include "ForeignInputs.h"
#include "platform/OrderedWork.h"

#include <algorithm>

namespace conversion::detail {
namespace {

// The lines up to a batch's size; false when the input has none left.
bool cutLines(LineReader& input, bool& ended, ParsedLines& batch) {
    batch.text.clear();
    batch.ends.clear();
    batch.readError = nullptr;
    if (ended) return false;
    try {
        const Batching& sizes = batching();
        for (std::string_view line; batch.ends.size() < sizes.lines && batch.text.size() < sizes.bytes;) {
            if (!input.next(line)) {
                ended = true;
                break;
            }
            batch.text.append(line);
            batch.ends.push_back(static_cast<std::uint32_t>(batch.text.size()));
        }
    } catch (...) {
        batch.readError = std::current_exception();
        ended = true;
    }
    return !batch.ends.empty() || batch.readError;
}

// Each line's record as the sequential pass reads it; a line that raises is left to be read again.
void parseLines(ParsedLines& batch) {
    batch.records.resize(batch.size());
    batch.again.clear();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::string_view line = batch.line(i);
        try {
            refuseOtherProduct(line, 0);
            batch.records[i] = parseRecordLine(line);
        } catch (const InputError&) {
            batch.again.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

} // namespace

Batching& batching() {
    static Batching sizes;
    return sizes;
}

void readRecordsInBatches(LineReader& input, unsigned threads,
                          const std::function<void(const ParsedLines&)>& take) {
    // The calling thread's share (cutting the lines, taking the records) is what limits the run: with
    // more threads it only waits in more memory (1 million lines, 15 cores: 2 or 3 threads 0.11-0.12 s,
    // 6 0.13 s and 15 0.14 s, median of 9, with 22, 26 and 35 MB at the peak).
    constexpr unsigned kMostThreads = 3;
    threads = std::min(threads, kMostThreads);
    std::vector<ParsedLines> batches(2 * std::size_t{threads});
    platform::OrderedWork work(threads, batches.size(),
                               [&batches](std::size_t slot) { parseLines(batches[slot]); });
    bool ended = false;
    platform::runInOrder(
        work, [&](std::size_t slot) { return cutLines(input, ended, batches[slot]); },
        [&](std::size_t slot) { take(batches[slot]); });
}

} // namespace conversion::detail
