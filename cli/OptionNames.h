#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The option name in a command-line word: what comes before "=VALUE".
std::string_view nameIn(std::string_view word);

// Which of the options (by their names, "--name") a name given on the command line stands for: the one it
// spells out, else every one it is the start of, as getopt_long takes an unambiguous prefix (--lat for
// --latitude). Indices into names; "-h" stands for "--help".
std::vector<std::size_t> optionsNamed(std::string_view name, const std::vector<std::string_view>& names);

// The usage errors for a name that stands for several options, and for one that stands for none (with the
// option a slip of a letter or two away, if there is one).
std::string ambiguousOption(std::string_view name, const std::vector<std::string_view>& candidates);
std::string unknownOption(std::string_view word, const std::vector<std::string_view>& names);

} // namespace cli
