#pragma once

#include "System.h"

#include <string>

// The lock two runs replacing one pair take turns by: an in-use lock (flock) on a hidden file beside the
// first target, ".<name>.cloudcover-lock", which its holder removes again.
//
// Trusts what lies at the lock's name only as HiddenFiles.h says: it is opened without following a link
// and without waiting, never written, and used only when it is a regular file of this process's user (for
// root: of root or of the output's owner). Anything else stops the run, with a message naming it and
// what to do, before anything is written: a pair is never renamed without its lock where the file
// system has locks.
namespace platform {

class ReplacingFile;

class PairLock {
public:
    // The lock of the pair whose first target is firstTarget, shown as shownFirst and shownSecond.
    PairLock(const std::string& firstTarget, std::string shownFirst, std::string shownSecond);
    ~PairLock();
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

    enum class Outcome {
        Held,    // this run holds it
        Busy,    // another run holds it, and this one was not to wait
        NoLocks, // the file system has no locks: nobody can hold it
    };
    // Takes the lock, waiting for another run's turn when wait is set (see PairWait in ReplacingFile.h).
    // Raises FileCreateError when it cannot be had: something at its name that may not be used, or a
    // holder that keeps it longer than the wait's limit.
    Outcome take(bool wait);

private:
    bool waitFor(os::File& file);

    std::string m_path;
    std::string m_shownFirst;
    std::string m_shownSecond;
    std::uint32_t m_outputOwner;
    os::File m_file;
    os::FileIdentity m_identity;
};

} // namespace platform
