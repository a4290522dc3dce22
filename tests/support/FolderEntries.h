#pragma once

#include "TestFiles.h"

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
        // Separated by '/' on every system.
        const std::u8string relative = entry.path().lexically_relative(folder).generic_u8string();
        std::string name(relative.begin(), relative.end());
        if (entry.is_symlink())
            name += " -> " + utf8Of(std::filesystem::read_symlink(entry.path()).filename());
        else if (entry.is_directory())
            name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
