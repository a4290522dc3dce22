#pragma once

#include "ReplacingFile.h"
#include "System.h"

#include <string>

// The old content of a target, kept under a hidden name beside it until the new pair is in place, so
// that a failing second rename can put it back and a commit record can vouch for it. A hard link where
// the file system has them, else a copy counted against the disk's reserve.
namespace platform {

class KeptAside {
public:
    // Raises FileCreateError or WriteError when neither a link nor a copy can be made; a copy cut short
    // is removed first.
    explicit KeptAside(const ReplacingFile& file);
    ~KeptAside() { release(); }
    KeptAside(const KeptAside&) = delete;
    KeptAside& operator=(const KeptAside&) = delete;

    // Removes the hidden name once the pair is through; what stays there when the system refuses, as a
    // sentence for a message, or empty.
    std::string release();
    // Puts the old content back; false, leaving it under its hidden name, when the system refuses.
    bool restore();
    const std::string& name() const { return m_name; }
    const os::FileStatus& status() const { return m_status; }
    // A copy's data on the disk, as the pair's files are, before the first rename.
    void flush(bool dataOnly);

private:
    bool linkAside(const std::string& path);
    void copyAside(const ReplacingFile& file);

    std::string m_target;
    std::string m_shown; // the path as given
    std::string m_name;
    os::FileStatus m_status;
    bool m_copied = false;
    os::File m_inUse; // the lock on the hidden file, held while it lives
};

} // namespace platform
