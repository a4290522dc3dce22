#pragma once

#include <functional>
#include <string>

// A seam for tests: the steps where a replacement can fail, and a hook that makes one fail as if the
// system had said so. Trusts nothing and is trusted by nobody but tests: an empty hook injects nothing.
namespace platform {

enum class ReplaceStep {
    Create,    // creating the temporary file
    Write,     // one write to the temporary file
    Sync,      // waiting for the temporary file's data to reach the disk, before any rename of its batch
    Close,     // closing the temporary file
    KeepAside, // linking the old first target aside before the pair is renamed
    Record,    // writing the pair's commit record, before its first rename
    Rename,    // renaming a temporary file over its target
    Forget,    // removing the commit record, both files in place (a fault here is not a failure)
    Unkeep,    // removing the old first target's hidden name once the pair is through (it is then left)
};
// Called before every step with the target's path as given; an error number other than 0 makes that
// step fail with it, as if the system had said so. An empty hook (the default) injects nothing.
using ReplaceFaultHook = std::function<int(ReplaceStep step, const std::string& path)>;
void setReplaceFaultHook(ReplaceFaultHook hook);

namespace detail {
// The error number a test wants this step to fail with; 0 to go on.
int injectedFault(ReplaceStep step, const std::string& path);
} // namespace detail

} // namespace platform
