// cloudcover-gensample: writes a synthetic solar-exposure file for tests, benchmarks and demos.
#include "SampleGenerator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage(int code) {
    (code == 0 ? std::cout : std::cerr)
        << "Usage: cloudcover-gensample [--days N] [--first-year Y] [--seed S] [--empty-rate R] [--odd]\n"
           "                            [--station ID] [-o FILE]\n"
           "Writes a synthetic daily solar-exposure file (to stdout without -o).\n";
    return code;
}

} // namespace

int main(int argc, char** argv) {
    samplegen::SampleOptions options;
    std::string outputPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") return usage(0);
        if (argument == "--odd") {
            options.oddLines = true;
        } else if (argument == "--days" && hasValue) {
            options.days = std::atoll(argv[++i]);
        } else if (argument == "--first-year" && hasValue) {
            options.firstYear = std::atoi(argv[++i]);
        } else if (argument == "--seed" && hasValue) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--empty-rate" && hasValue) {
            options.emptyRate = std::atof(argv[++i]);
        } else if (argument == "--station" && hasValue) {
            options.station = argv[++i];
        } else if (argument == "-o" && hasValue) {
            outputPath = argv[++i];
        } else {
            return usage(2);
        }
    }
    if (outputPath.empty()) {
        samplegen::writeSample(std::cout, options);
        return std::cout ? 0 : 1;
    }
    std::ofstream file(outputPath, std::ios::binary);
    samplegen::writeSample(file, options);
    file.close();
    if (!file) {
        std::cerr << "cloudcover-gensample: cannot write " << outputPath << "\n";
        return 1;
    }
    return 0;
}
