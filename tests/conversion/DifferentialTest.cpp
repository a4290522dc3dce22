// The rebuilt engine against the engine it replaced (kept in legacy/): on generated files with every
// odd line kind, and on those files cut and spoiled at random, both give the same bytes in both
// files or the same message. The one intended difference: a file without a single usable exposure,
// which the old engine converted, is now refused.
#include "SampleGenerator.h"
#include "TestFiles.h"
#include "conversion/ConversionRun.h"
#include "legacy/ConversionRun.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

using testsupport::readFile;
using testsupport::TempDir;

struct Outcome {
    std::string message; // empty when both files were written
    std::string cloudCover;
    std::string combined;
};

template <typename Run> Outcome outcomeOf(const std::string& input, Run run) {
    TempDir dir;
    const std::string path = dir.write("in.csv", input);
    Outcome outcome;
    try {
        run(path, dir.dir());
        outcome.cloudCover = readFile(dir.file("cc.csv"));
        outcome.combined = readFile(dir.file("Allcc.csv"));
    } catch (const platform::Exception& error) {
        outcome.message = error.what();
    }
    return outcome;
}

// A small generator of our own for the spoiling, so that a seed gives the same file everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t below(std::uint64_t bound) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (m_state >> 33) % bound;
    }

private:
    std::uint64_t m_state;
};

// Replaces a few bytes by characters that matter to the layout, cuts the text short or doubles a stretch.
std::string spoiled(std::string text, std::uint64_t seed) {
    static constexpr char kCharacters[] = ",;/.\r\n0123456789 x";
    Random random(seed);
    const std::uint64_t changes = 1 + random.below(6);
    for (std::uint64_t i = 0; i < changes && !text.empty(); ++i) {
        const std::size_t at = random.below(text.size());
        switch (random.below(4)) {
        case 0:
            text.resize(at);
            break;
        case 1:
            text.insert(at, text.substr(random.below(text.size()), random.below(80)));
            break;
        default:
            text[at] = kCharacters[random.below(sizeof kCharacters - 1)];
            break;
        }
    }
    return text;
}

std::string asUtf16LE(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Every exposure of a combined file is the no-value marker or a gap's 9000 and more.
bool hasNoUsableExposure(const std::string& combined) {
    std::istringstream lines(combined);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4; ++i)
            std::getline(fields, field, ',');
        const double exposure = std::stod(field);
        if (exposure != -9999 && exposure < 9000) return false;
    }
    return true;
}

// Where two outputs part, with the input line there, for the failure message.
std::string firstDifference(const std::string& now, const std::string& before, const std::string& input) {
    std::istringstream a(now), b(before), in(input);
    std::string x, y, line;
    for (int number = 1; std::getline(b, y); ++number) {
        std::getline(in, line);
        if (!std::getline(a, x) || x != y)
            return " at line " + std::to_string(number) + ": now '" + x + "', before '" + y + "', input '" +
                   line + "'";
    }
    return " at the end";
}

void expectSameOutcome(const std::string& input) {
    const Outcome before = outcomeOf(input, [](const std::string& path, const std::string& dir) {
        if (!legacy::RunConversion(path, dir, "cc.csv")) throw platform::Exception("not found");
    });
    const Outcome now = outcomeOf(input, [](const std::string& path, const std::string& dir) {
        if (!conversion::RunConversion(path, dir, "cc.csv")) throw platform::Exception("not found");
    });
    if (now.message == "The file has no day with a solar exposure value") {
        // Refused only where the old engine found no value below 9000 either: every exposure it wrote
        // is -9999 or at least 9000.
        EXPECT_EQ(before.message, "");
        EXPECT_TRUE(hasNoUsableExposure(before.combined)) << before.combined;
        return;
    }
    if (now.message.starts_with("This is the Bureau's product ")) {
        // Refused only where a spoilt line now names another product, whatever the old engine made of it.
        const std::string code = now.message.substr(29, 10);
        EXPECT_NE(code, "IDCJAC0016");
        EXPECT_NE(input.find("\n" + code), std::string::npos) << code;
        return;
    }
    EXPECT_EQ(now.message, before.message);
    EXPECT_TRUE(now.cloudCover == before.cloudCover)
        << "the cloud cover files differ" << firstDifference(now.cloudCover, before.cloudCover, input);
    EXPECT_TRUE(now.combined == before.combined)
        << "the combined files differ" << firstDifference(now.combined, before.combined, input);
}

TEST(Differential, GeneratedFilesGiveTheOldEnginesBytes) {
    struct Row {
        std::int64_t days;
        std::uint32_t seed;
        double emptyRate;
    };
    const Row rows[] = {
        {3, 1, 0.02}, {40, 2, 0.5}, {400, 3, 0.02}, {4000, 4, 0.1}, {20000, 5, 0.02}, {800, 6, 0.95},
    };
    for (const Row& row : rows) {
        samplegen::SampleOptions options;
        options.days = row.days;
        options.seed = row.seed;
        options.emptyRate = row.emptyRate;
        options.oddLines = true;
        const std::string sample = samplegen::generateSample(options);
        SCOPED_TRACE("days " + std::to_string(row.days) + ", seed " + std::to_string(row.seed));
        expectSameOutcome(sample);
        expectSameOutcome("\xEF\xBB\xBF" + sample);
        expectSameOutcome(asUtf16LE(sample));
    }
}

TEST(Differential, SpoiledFilesGiveTheOldEnginesBytesOrMessage) {
    samplegen::SampleOptions options;
    options.days = 120;
    options.seed = 9;
    options.emptyRate = 0.2;
    options.oddLines = true;
    const std::string sample = samplegen::generateSample(options);
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("spoiling seed " + std::to_string(seed));
        expectSameOutcome(spoiled(sample, seed));
    }
}

} // namespace
