#pragma once

#include "System.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The hidden files a replacement keeps beside its target: their names, how a new one is made ours,
// how a found one is judged, and the clean-up of those that ended runs left.
//
// Trusts nothing it finds in a folder: whoever may write there may have put a file, a link, a pipe or a
// folder at any hidden name. A found hidden file is opened without following a link and without waiting,
// and used only when it is a regular file of a bounded size owned by this process's user (for root: by
// root or by the owner of the output it belongs to). Which files a hidden file concerns follows from its
// own name, never from what it holds.
namespace platform::hidden {

[[noreturn]] void raiseWriteError(int errorNumber);

// Writes all of bytes; false with the error number when the system refuses or takes nothing (a full
// device says so by writing nothing).
bool writeFully(os::File& file, std::string_view bytes, int& error);

// Raises WriteError when writing size more bytes to the file at path (shown as shownPath) would leave less
// than a small reserve free on its file system (1% of it, at most 256 MB).
void keepReserve(const std::string& shownPath, const std::string& path, std::uint64_t size);

constexpr int kNameAttempts = 100; // hidden names that may already be taken before one is free

// ".<name>.cloudcover-" beside the target: what every hidden name of the target starts with.
std::string prefixOf(const std::string& target);
// The hidden files of a target, beside it: a fresh temporary name, the pair's lock, the commit record.
std::string temporaryNameBeside(const std::string& target);
std::string lockPathOf(const std::string& firstTarget);
std::string recordPathOf(const std::string& target);

// The user whose hidden files beside target this process may use besides its own (root only): the
// target's owner when it exists.
std::uint32_t ownerOfOutput(const std::string& target);

// Why a hidden file found at path with that status may not be used (a sentence part such as "is a
// folder"), or empty when it may.
std::string distrust(const os::FileStatus& status, std::uint32_t outputOwner, std::uint64_t maxSize);

enum class Found { Absent, Usable, Refused };
// Opens what lies at a hidden name for reading; Refused with why when it may not be used.
Found openFound(const std::string& path, std::uint32_t outputOwner, std::uint64_t maxSize, os::File& file,
                os::FileStatus& status, std::string& why);

// "Cannot create file "<shown>". The hidden file "<hidden>" <why>, so nothing was written: <fix>".
std::string blockedMessage(const std::string& shown, const std::string& hidden, const std::string& why,
                           const std::string& fix);

// Removes the hidden file at path only while its name still leads to the file of that identity, never
// through a link: what a stranger put in its place since stays.
bool removeIfStill(const std::string& path, const os::FileIdentity& identity);

// Told, in one line, what a replacement did that its caller did not ask for: a repair of what an ended
// run left, or what a new file could not keep of the one it replaces; stderr unless the program set a
// notice (setCommitRepairNotice).
void tell(const std::string& line);

// Holds a hidden file just made in use (os::File::holdInUse); false when another run's clean-up took it
// first, with takenByAnother() then true, or when the lock could not be had at all.
bool holdAsOurs(const std::string& name, const os::FileStatus& made, os::File& inUse);
bool takenByAnother();

// Creates a hidden file beside the target that no other file had, held in use by inUse. With existing
// (the target's status), it is born with the target's permission bits and then gets its owner (or its
// group), access control list and extended attributes; lost says what it could not get. A file that is
// not open has errno set.
os::File createHiddenFile(const std::string& target, const os::FileStatus* existing, std::string& name,
                          os::File& inUse, std::vector<std::string>& lost);

// The names in folder that start with prefix; from listings, when given, the folder is listed once.
// Several threads may ask at once: the runs of one call's inputs share one.
class FolderListings {
public:
    std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix);

private:
    std::mutex m_mutex;
    std::map<std::string, std::unordered_map<std::string, std::vector<std::string>>> m_folders;
};
std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix,
                                 FolderListings* listings);

// Removes the temporary files that runs killed while they wrote target left beside it: only files of
// ours whose in-use lock can be taken (so never a live run's, wherever it runs), and none while a
// commit record or anything else lies at the target's record name, which may need them.
void tidyBeside(const std::string& target, FolderListings* listings);

} // namespace platform::hidden
