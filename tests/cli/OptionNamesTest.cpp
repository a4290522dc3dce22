#include "OptionNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table as options that share a start will make it.
const std::vector<std::string_view> kNames = {"--plot", "--plot-size", "--plot-title", "--latitude",
                                              "--help"};

// What a name stands for, as the option names joined by blanks, or the usage error.
std::string meaningOf(std::string_view word) {
    const std::vector<std::size_t> named = cli::optionsNamed(cli::nameIn(word), kNames);
    if (named.empty()) return cli::unknownOption(word, kNames);
    std::vector<std::string_view> candidates;
    for (const std::size_t k : named)
        candidates.push_back(kNames[k]);
    if (candidates.size() > 1) return cli::ambiguousOption(cli::nameIn(word), candidates);
    return std::string(candidates.front());
}

TEST(OptionNames, APrefixIsTheOneOptionItStartsOrNamesThemAll) {
    struct Row {
        const char* word;
        std::string meaning;
    };
    const Row rows[] = {
        {"--plot", "--plot"}, // spelt out, though longer names start with it
        {"--plot=x.svg", "--plot"},
        {"--lat", "--latitude"},
        {"--lat=-31.9", "--latitude"},
        {"--plot-s", "--plot-size"},
        {"--pl", "option '--pl' is ambiguous; possibilities: '--plot' '--plot-size' '--plot-title'"},
        {"--plot-", "option '--plot-' is ambiguous; possibilities: '--plot-size' '--plot-title'"},
        {"-h", "--help"},
        {"--", "unknown option '--'"}, // the end of the options is no prefix of them
        {"--latitudes", "unknown option '--latitudes'; did you mean '--latitude'?"},
        {"--lattitude=5", "unknown option '--lattitude=5'; did you mean '--latitude'?"},
        {"-lat", "unknown option '-lat'"}, // one dash is no long option
        {"--bogus", "unknown option '--bogus'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(meaningOf(row.word), row.meaning);
    }
}

} // namespace
