#include "OutputNames.h"

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <algorithm>

namespace conversion {

void checkOutputName(std::string_view name) {
    if (name.empty()) throw OutputNameError("The output name is empty");
    const std::string quoted = "The output name \"" + platform::printable(name) + "\"";
    constexpr std::string_view kBlanks = " \t";
    if (name.find_first_not_of(kBlanks) == std::string_view::npos)
        throw OutputNameError(quoted + " is blank");
    if (kBlanks.find(name.front()) != std::string_view::npos ||
        kBlanks.find(name.back()) != std::string_view::npos)
        throw OutputNameError(quoted + " must not begin or end with a space");
    if (name == "." || name == "..") throw OutputNameError(quoted + " is not a file name");
    if (std::any_of(name.begin(), name.end(), platform::os::isPathSeparator))
        throw OutputNameError(quoted + " must not contain a folder separator");
    if (name.find('\0') != std::string_view::npos)
        throw OutputNameError(quoted + " must not contain a NUL character");
    if (const std::string problem = platform::os::fileNameProblem(name); !problem.empty())
        throw OutputNameError(quoted + " " + problem);
}

std::string_view unknownPlaceholderIn(std::string_view pattern) {
    for (std::size_t open = pattern.find('{'); open != std::string_view::npos;
         open = pattern.find('{', open + 1)) {
        const std::size_t close = pattern.find_first_of("{}", open + 1);
        if (close == std::string_view::npos) return {};
        if (pattern[close] == '{') continue;
        const std::string_view placeholder = pattern.substr(open, close + 1 - open);
        if (placeholder != kStem) return placeholder;
    }
    return {};
}

void checkPlaceholders(std::string_view pattern, std::string_view what) {
    const std::string_view unknown = unknownPlaceholderIn(pattern);
    if (unknown.empty()) return;
    throw OutputNameError("The " + std::string(what) + " \"" + platform::printable(pattern) + "\" holds " +
                          platform::printable(unknown) + ", which stands for nothing: only " +
                          std::string(kStem) +
                          " is replaced, by the input's file name without its extension");
}

std::string combinedName(std::string_view name) {
    return "All" + std::string(name);
}

std::string outputFolderOf(std::string_view inputPath) {
    return std::string(platform::os::folderWithSeparator(inputPath));
}

OutputPair outputPairIn(std::string_view folder, std::string_view name) {
    return {std::string(folder) + std::string(name), std::string(folder) + combinedName(name)};
}

std::string stemOf(std::string_view inputPath) {
    const std::string_view fileName = platform::fileName(inputPath);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

std::string expandName(std::string_view name, std::string_view inputPath) {
    std::string expanded;
    const std::string stem = stemOf(inputPath);
    for (std::size_t at = name.find(kStem); at != std::string_view::npos; at = name.find(kStem)) {
        expanded.append(name.substr(0, at));
        expanded.append(stem);
        name.remove_prefix(at + kStem.size());
    }
    expanded.append(name);
    return expanded;
}

} // namespace conversion
