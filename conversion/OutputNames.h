#pragma once

#include "platform/Exceptions.h"

#include <string>
#include <string_view>

namespace conversion {

// The cloud cover file's name until the user gives another.
inline constexpr std::string_view kDefaultOutputName = "cloudcover.csv";

// Stands in an output name for the input's stem, so that each input of a folder gets outputs of its own.
inline constexpr std::string_view kStem = "{stem}";

// An output name that is no plain file name.
class OutputNameError : public platform::Exception {
public:
    using Exception::Exception;
};

// The name given for the cloud cover file must name one file in the output folder: not empty or blank,
// without a space at either end (a slip nobody sees in a listing), not "." or "..", without a folder
// separator and without a NUL (which the system would cut the name at). Raises OutputNameError saying why.
void checkOutputName(std::string_view name);

// The first "{...}" in a name or path as the user gave it that is not "{stem}", which would otherwise be
// written literally; empty when there is none.
std::string_view unknownPlaceholderIn(std::string_view pattern);

// Raises OutputNameError naming what (e.g. "output name") and the unknown placeholder, if pattern has one.
void checkPlaceholders(std::string_view pattern, std::string_view what);

// The name of the combined file that goes with a cloud cover file name.
std::string combinedName(std::string_view name);

// Where the outputs of an input go by default: into the input's folder, the path as given up to and
// including its last separator (empty, the working folder, when it has none).
std::string outputFolderOf(std::string_view inputPath);

// The two files a run writes.
struct OutputPair {
    std::string cloudCover;
    std::string combined;
};

// The pair that a cloud cover file name gives in folder, which ends in a separator (or is empty for the
// working folder).
OutputPair outputPairIn(std::string_view folder, std::string_view name);

// The input's file name without its last extension: "a/b.tar.csv" gives "b.tar", "b" gives "b", and a
// hidden file's leading dot is no extension (".x" gives ".x").
std::string stemOf(std::string_view inputPath);

// The name with every "{stem}" replaced by the input's stem, so that each input gets outputs of its own.
std::string expandName(std::string_view name, std::string_view inputPath);

} // namespace conversion
