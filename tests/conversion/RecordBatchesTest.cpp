// A large input's records read on threads, a batch at a time: every outcome (both files' bytes, the
// results, or the error with its text and line) is the one the calling thread alone gives, wherever the
// batches are cut.
#include "conversion/RecordBatches.h"
#include "SampleGenerator.h"
#include "TestFiles.h"
#include "Utf16.h"
#include "conversion/ConversionRun.h"
#include "conversion/OutputNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using conversion::detail::Batching;

// Sets the batches' sizes for a test and puts them back after it.
class BatchingFor {
public:
    explicit BatchingFor(const Batching& sizes) : m_saved(conversion::detail::batching()) {
        conversion::detail::batching() = sizes;
    }
    ~BatchingFor() { conversion::detail::batching() = m_saved; }

private:
    Batching m_saved;
};

struct Outcome {
    std::string error;
    long long errorLine = 0;
    std::string cloudCover;
    std::string combined;
    std::vector<std::int64_t> counts; // each month's days, capped days and valid days, then the days kept
};

Outcome convertOn(const std::string& input, unsigned threads) {
    const testsupport::TempDir dir;
    const std::string path = dir.write("in.csv", input);
    conversion::RunResults results;
    Outcome outcome;
    try {
        conversion::detail::convertFile(path, conversion::outputPairIn(dir.dir(), "cloudcover.csv"), &results,
                                        {}, nullptr, threads);
    } catch (const std::exception& error) {
        outcome.error = error.what();
        outcome.errorLine = conversion::inputLineOf(error);
        return outcome;
    }
    outcome.cloudCover = testsupport::readFile(dir.file("cloudcover.csv"));
    outcome.combined = testsupport::readFile(dir.file("Allcloudcover.csv"));
    for (const conversion::MonthResult& month : results.months)
        outcome.counts.insert(outcome.counts.end(), {month.days, month.capped, month.validDays});
    outcome.counts.push_back(static_cast<std::int64_t>(results.days.size()));
    outcome.counts.push_back(results.days.tally().days);
    return outcome;
}

void expectSameOutcome(const std::string& input, unsigned threads) {
    const Outcome alone = convertOn(input, 1);
    const Outcome onThreads = convertOn(input, threads);
    EXPECT_EQ(onThreads.error, alone.error);
    EXPECT_EQ(onThreads.errorLine, alone.errorLine);
    EXPECT_TRUE(onThreads.cloudCover == alone.cloudCover) << "the cloud cover files differ";
    EXPECT_TRUE(onThreads.combined == alone.combined) << "the combined files differ";
    EXPECT_EQ(onThreads.counts, alone.counts);
}

std::string dayLine(int month, int day, std::string_view value) {
    return "IDCJAC0016,066037,1990," + std::to_string(month) + "," + std::to_string(day) + "," +
           std::string(value);
}

// A header and 40 days over two months; line n + 2 of the file is days[n] (the header is line 1).
std::vector<std::string> fortyDays() {
    std::vector<std::string> lines{"Product code,Station,Year,Month,Day,Exposure"};
    for (int i = 0; i < 40; ++i)
        lines.push_back(
            dayLine(1 + i / 20, 1 + i % 20, i % 7 == 3 ? "" : std::to_string(10 + i % 13) + ".5"));
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view lineBreak, bool lastBreak = true) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (lastBreak || i + 1 < lines.size()) text += lineBreak;
    }
    return text;
}

// The forty days with line number `line` (from 1) replaced.
std::vector<std::string> withLine(std::vector<std::string> lines, std::size_t line, std::string text) {
    lines.at(line - 1) = std::move(text);
    return lines;
}

TEST(RecordBatches, EveryCutGivesWhatOneThreadGives) {
    const std::vector<std::string> days = fortyDays();
    std::vector<std::string> blank = days;
    blank.insert(blank.begin() + 9, {"", ""});
    blank.insert(blank.begin() + 30, "");
    struct Row {
        const char* name;
        std::string input;
    } rows[] = {
        {"CR LF breaks", joined(days, "\r\n")},
        {"LF breaks", joined(days, "\n")},
        {"lone CR breaks", joined(days, "\r")},
        {"no break after the last line", joined(days, "\r\n", false)},
        {"blank lines between days", joined(blank, "\r\n")},
        {"UTF-16 with its mark", testsupport::utf16Text(joined(days, "\r\n"), false)},
        {"a date part left to the line before",
         joined(withLine(days, 12, "IDCJAC0016,066037,1990,,12,4.5"), "\n")},
        {"gaps up to the end, left unfilled",
         joined(withLine(withLine(days, 40, dayLine(2, 19, "")), 41, "IDCJAC0016,066037,1990,2,20"), "\n")},
        // The errors must name the same line, and the first of two must be the one raised.
        {"a value the conversion refuses", joined(withLine(days, 9, dayLine(1, 8, "1.2.3")), "\r\n")},
        {"a month beyond 12", joined(withLine(days, 8, dayLine(13, 7, "5.0")), "\r\n")},
        {"another product's line", joined(withLine(days, 7, "IDCJAC0009,066037,1990,1,6,0.2"), "\r\n")},
        {"a NUL byte", joined(withLine(days, 10, dayLine(1, 9, std::string("5\0", 2))), "\r\n")},
        {"a month beyond 12 before a NUL byte",
         joined(withLine(withLine(days, 6, dayLine(13, 5, "5.0")), 12, std::string("\0", 1)), "\n")},
        {"a refused value before a month beyond 12",
         joined(withLine(withLine(days, 5, dayLine(1, 4, "..")), 20, dayLine(14, 19, "5.0")), "\n")},
        {"a month beyond 12 before a refused value",
         joined(withLine(withLine(days, 5, dayLine(0, 4, "2.0")), 6, dayLine(15, 5, "1.2.3")), "\n")},
        {"a line longer than 1 MiB", joined(withLine(days, 15, std::string((1 << 20) + 1, '7')), "\n")},
        {"three lines only", joined({days[0], days[1], days[2]}, "\r\n")},
        {"four lines", joined({days[0], days[1], days[2], days[3]}, "\r\n")},
    };
    for (const std::size_t lines : {1, 2, 3, 5, 4096}) {
        const BatchingFor sizes({.threadsFrom = 0, .lines = lines, .bytes = 64});
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", batches of " + std::to_string(lines) + " lines");
            expectSameOutcome(row.input, 3);
        }
    }
}

TEST(RecordBatches, LargeGeneratedFileByTheDefaultSizes) {
    samplegen::SampleOptions options;
    options.days = 200000; // about 6.8 MB, above the size from which threads are used
    options.oddLines = true;
    const std::string input = samplegen::generateSample(options);
    ASSERT_GE(input.size(), conversion::detail::batching().threadsFrom);
    expectSameOutcome(input, 4);
}

TEST(RecordBatches, RealStationFiles) {
    const std::filesystem::path shared = testsupport::sharedDataDir();
    if (shared.empty() || !std::filesystem::is_directory(shared / "bom")) GTEST_SKIP() << "no shared data";
    const BatchingFor sizes({.threadsFrom = 0, .lines = 777, .bytes = 1 << 19});
    for (const auto& entry : std::filesystem::directory_iterator(shared / "bom")) {
        if (entry.path().extension() != ".csv") continue;
        SCOPED_TRACE(entry.path().filename().string());
        expectSameOutcome(testsupport::readFile(entry.path().string()), 4);
    }
}

} // namespace
