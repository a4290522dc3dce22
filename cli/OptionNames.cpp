#include "OptionNames.h"

#include "platform/TextEncoding.h"

#include <algorithm>

namespace cli {
namespace {

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string_view nameIn(std::string_view word) {
    return word.substr(0, word.find('='));
}

std::vector<std::size_t> optionsNamed(std::string_view name, const std::vector<std::string_view>& names) {
    if (name == "-h") name = "--help";
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) return {i};
        // "--" alone ends the options; it is the start of every name.
        if (name.size() > 2 && name.starts_with("--") && names[i].starts_with(name)) named.push_back(i);
    }
    return named;
}

std::string ambiguousOption(std::string_view name, const std::vector<std::string_view>& candidates) {
    std::string message = "option '" + platform::printable(name) + "' is ambiguous; possibilities:";
    for (const std::string_view candidate : candidates)
        message += " '" + std::string(candidate) + "'";
    return message;
}

std::string unknownOption(std::string_view word, const std::vector<std::string_view>& names) {
    std::string message = "unknown option '" + platform::printable(word) + "'";
    const std::string_view name = nameIn(word);
    std::string_view closest;
    std::size_t best = 3; // a slip of a letter or two
    for (const std::string_view option : names)
        if (const std::size_t distance = editDistance(name, option); distance < best) {
            best = distance;
            closest = option;
        }
    if (!closest.empty()) message += "; did you mean '" + std::string(closest) + "'?";
    return message;
}

} // namespace cli
