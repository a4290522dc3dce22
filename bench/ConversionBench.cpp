// cloudcover-bench: the record parser per line, and whole conversions next to their I/O floor (read the
// input into memory, write two files of the output sizes durably, as the conversion does). The ratio of
// the two, taken in the same run, is what counts on a shared machine whose absolute times move.
#include "SampleGenerator.h"
#include "conversion/Conversion.h"
#include "conversion/RecordParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A generated input, converted once so that the floor knows how many bytes the outputs take.
struct DataSet {
    std::string name;
    fs::path input;
    std::string cloudCover; // output bytes, written again by the floor
    std::string combined;
};

class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "cloudcover-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        m_root = pattern;
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    DataSet add(const std::string& name, std::int64_t lines) {
        const fs::path folder = m_root / name;
        fs::create_directory(folder);
        DataSet set{name, folder / "input.csv", {}, {}};
        samplegen::SampleOptions options;
        options.days = lines - 1; // the header is the first line
        {
            std::ofstream out(set.input, std::ios::binary);
            samplegen::writeSample(out, options);
        }
        conversion::runConversion(set.input.string(), folder.string() + "/", "cloudcover.csv");
        set.cloudCover = readFile(folder / "cloudcover.csv");
        set.combined = readFile(folder / "Allcloudcover.csv");
        return set;
    }

private:
    fs::path m_root;
};

// Lines of one kind taken from a generated file: typical records, gap days and the unusual kinds.
struct LineKinds {
    std::vector<std::string> typical, gap, odd;
};

LineKinds sortLines() {
    samplegen::SampleOptions options;
    options.days = 200000;
    options.oddLines = true;
    const std::string text = samplegen::generateSample(options);
    LineKinds kinds;
    std::size_t start = text.find('\n') + 1; // past the header
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto commas = std::count(line.begin(), line.end(), ',');
        const bool onlyCommas = line.find_first_of(";/") == std::string::npos;
        const std::string value = line.substr(line.rfind(',') + 1);
        if (onlyCommas && commas == 5 && value.empty())
            kinds.gap.push_back(line);
        else if (onlyCommas && commas == 5 && value.find_first_not_of("0123456789.") == std::string::npos &&
                 value.size() <= 4)
            kinds.typical.push_back(line);
        else
            kinds.odd.push_back(line);
    }
    return kinds;
}

void parseLines(benchmark::State& state, const std::vector<std::string>* lines) {
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(conversion::parseRecordLine((*lines)[next]));
        if (++next == lines->size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void convertDataSet(benchmark::State& state, const DataSet* set) {
    const std::string folder = set->input.parent_path().string() + "/";
    for (auto _ : state)
        conversion::runConversion(set->input.string(), folder, "cloudcover.csv");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(set->input)));
}

// The same with every day and month handed back, as the chart asks for them.
void runConversionWithResults(benchmark::State& state, const DataSet* set) {
    const std::string folder = set->input.parent_path().string() + "/";
    conversion::RunResults results;
    for (auto _ : state)
        conversion::runConversion(set->input.string(), folder, "cloudcover.csv", &results);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(set->input)));
}

// The plain system calls, sized from the file: the least any reader can do.
std::string readWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    std::string bytes(fs::file_size(path), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) throw std::runtime_error("cannot read " + path.string());
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return bytes;
}

// Writes bytes into a temporary file beside path and puts it in place only once it is on the disk, as
// the conversion does with each output: any run that keeps its files must wait for the disk too.
fs::path writeDurably(const fs::path& path, const std::string& bytes) {
    const fs::path temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + temporary.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) throw std::runtime_error("cannot write " + temporary.string());
        done += static_cast<std::size_t>(put);
    }
    if (::fdatasync(fd) != 0) throw std::runtime_error("cannot flush " + temporary.string());
    ::close(fd);
    return temporary;
}

void putInPlace(const fs::path& temporary, const fs::path& path) {
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + path.string());
}

// What no conversion can avoid: the input read whole into memory, and two files of the output sizes
// written durably, each flushed to the disk before both are renamed into place.
void ioFloor(benchmark::State& state, const DataSet* set) {
    const fs::path folder = set->input.parent_path();
    for (auto _ : state) {
        const std::string input = readWhole(set->input);
        benchmark::DoNotOptimize(input.data());
        const fs::path cloudCover = folder / "floor-cloudcover.csv";
        const fs::path combined = folder / "floor-Allcloudcover.csv";
        const fs::path cloudCoverTemporary = writeDurably(cloudCover, set->cloudCover);
        const fs::path combinedTemporary = writeDurably(combined, set->combined);
        putInPlace(cloudCoverTemporary, cloudCover);
        putInPlace(combinedTemporary, combined);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(set->input)));
}

// Shows the runs as usual, keeps the best wall time of each benchmark, and ends with one line per data
// set: conversion time over floor time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<std::string> dataSets)
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          m_dataSets(std::move(dataSets)) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, added] = m_best.emplace(name, seconds);
            if (!added) it->second = std::min(it->second, seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const std::string& set : m_dataSets) {
            const auto conversion = m_best.find("RunConversion/" + set);
            const auto floor = m_best.find("IoFloor/" + set);
            if (conversion == m_best.end() || floor == m_best.end()) continue;
            std::printf("conversion / I/O floor, %-8s %6.2f  (%.2f ms / %.2f ms, best wall times)\n",
                        set.c_str(), conversion->second / floor->second, conversion->second * 1e3,
                        floor->second * 1e3);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::string> m_dataSets;
    std::map<std::string, double> m_best;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const LineKinds kinds = sortLines();
    benchmark::RegisterBenchmark("ParseRecordLine/typical", parseLines, &kinds.typical);
    benchmark::RegisterBenchmark("ParseRecordLine/gap", parseLines, &kinds.gap);
    benchmark::RegisterBenchmark("ParseRecordLine/odd", parseLines, &kinds.odd);

    Workspace workspace;
    const DataSet sets[] = {workspace.add("century", 36526), workspace.add("million", 1000000)};
    std::vector<std::string> names;
    for (const DataSet& set : sets) {
        names.push_back(set.name);
        // Each floor runs next to its conversion, so that a busy spell of the machine is likelier to hit
        // both.
        benchmark::RegisterBenchmark(("IoFloor/" + set.name).c_str(), ioFloor, &set)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("RunConversion/" + set.name).c_str(), convertDataSet, &set)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("RunConversionWithResults/" + set.name).c_str(),
                                     runConversionWithResults, &set)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }

    RatioReporter reporter(names);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
