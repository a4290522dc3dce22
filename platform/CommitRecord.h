#pragma once

#include "System.h"

#include <cstdint>
#include <string>
#include <string_view>

// The commit record of a pair: written and flushed beside both files before the pair's first rename and
// removed after its second, so that a run that finds it (its writer killed between the renames) can
// complete the commit or undo it.
//
// Trusts no record it finds: one is used only as HiddenFiles.h says (ours, regular, small), the files a
// repair may touch follow from the pair the caller is replacing (the record only has to name the same
// two), and the record merely vouches for them by identity (device, file number, size and modification
// time). A repair that cannot prove every identity it needs changes nothing and says so; none deletes a
// file that holds the only copy of an output.
namespace platform::record {

// Which file a record vouches for, and its state when the record was written.
struct Vouched {
    bool present = false;
    os::FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;

    static Vouched of(const os::FileStatus& status);
    bool matches(const os::FileStatus& status) const;
};

struct CommitRecord {
    // The names of the pair's files, only ever compared with those of the pair being replaced.
    std::string first;
    std::string second;
    Vouched firstNew;  // the first's temporary file
    Vouched secondNew; // the second's
    Vouched aside;     // the old first target kept aside; not present when there was none

    std::string text() const;
    bool read(std::string_view text);
};

// A record is a few hundred bytes: a longer file at its name is none of ours.
constexpr std::uint64_t kRecordLimit = 4096;

// The record of a pair on the disk, under the names of both its files, from its construction until done()
// or, on a failure before the first rename is done, its destruction. Made only where no file was, never
// through a link; raises WriteError when it cannot be written.
class RecordFile {
public:
    RecordFile(const std::string& firstTarget, const std::string& secondTarget, const std::string& shownFirst,
               const CommitRecord& record);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Waits until the record is on the disk: it must be before the first rename.
    void flush(bool dataOnly);
    // Both files are in place.
    void done(const std::string& shownFirst);
    // Left for the next run, which finishes what this one could not.
    void keep() { m_kept = true; }

private:
    void remove();

    std::string m_path;
    std::string m_secondPath;
    os::FileIdentity m_identity;
    bool m_secondLinked = false;
    os::FileIdentity m_secondIdentity;
    bool m_kept = false;
};

// Under the pair's lock, before it is renamed: completes or undoes the commit that an ended run left of
// this pair (the targets, in one folder), and says which in one line. Raises FileCreateError naming the
// record and what to do, having changed nothing, when something at a record's name cannot be used or
// the repair cannot prove what it needs.
void repairPair(const std::string& firstTarget, const std::string& secondTarget,
                const std::string& shownFirst);

} // namespace platform::record
