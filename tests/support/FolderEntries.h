#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Every entry below a folder, sorted: folders end in '/', links read "name -> target file name", so a
// test can say exactly what a run left behind.
inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            name += " -> " + std::filesystem::read_symlink(entry.path()).filename().string();
        else if (entry.is_directory())
            name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
