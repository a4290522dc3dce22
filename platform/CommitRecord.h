#pragma once

#include "System.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The commit record of a pair: written and flushed beside both files before the pair's first rename and
// removed after its second, so that a run that finds it (its writer killed between the renames) can
// complete the commit or undo it. The pairs of one folder in one round share one record file, linked at
// each pair's names; a repair uses only the entry of the pair being replaced.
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

// One pair of a record: the names of its files, only ever compared with those of the pair being replaced.
struct PairEntry {
    std::string first;
    std::string second;
    Vouched firstNew;  // the first's temporary file
    Vouched secondNew; // the second's
    Vouched aside;     // the old first target kept aside; not present when there was none
};

// The pairs of one folder that commit in one round, or a single pair.
struct CommitRecord {
    std::vector<PairEntry> pairs;

    std::string text() const;
    bool read(std::string_view text);
    // The entry of the pair of these two names, in either order; asGiven says which.
    const PairEntry* find(std::string_view one, std::string_view other, bool& asGiven) const;
};

// A round's record holds at most this many pairs, and no record is longer than the limit (32 entries of
// the longest names fit): a longer file at a record's name is none of ours.
constexpr std::size_t kPairsPerRecord = 32;
constexpr std::uint64_t kRecordLimit = 64 * 1024;

// The file that a round's record is written to, once, where the pairs of one folder share it: one file to
// write and flush, and one block to free, for all of them.
class RoundRecord {
public:
    explicit RoundRecord(const CommitRecord& record) : m_text(record.text()) {}

private:
    friend class RecordFile;
    std::string m_text;
    std::string m_madeAt; // the first name it was made at; empty until it is made
    os::FileIdentity m_identity;
    bool m_flushed = false;
};

// A pair's record on the disk, under the names of both its files, from its construction until done()
// or, on a failure before the first rename is done, its destruction: the round's file linked at both
// names or, without hard links, a copy of the pair's own entry at each. Made only where no file was,
// never through a link; raises WriteError when it cannot be written.
class RecordFile {
public:
    RecordFile(const std::string& firstTarget, const std::string& secondTarget, const std::string& shownFirst,
               const std::shared_ptr<RoundRecord>& round, const PairEntry& own);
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
    bool linkRound(const std::string& shownFirst);
    void writeOwn(const std::string& path, const std::string& shownFirst, const std::string& text,
                  os::FileIdentity& identity);
    void remove();

    std::shared_ptr<RoundRecord> m_round;
    std::string m_path;
    std::string m_secondPath;
    bool m_firstMade = false;
    os::FileIdentity m_identity;
    bool m_secondMade = false;
    os::FileIdentity m_secondIdentity;
    bool m_shared = false; // the first name is the round's file
    bool m_kept = false;
};

// Under the pair's lock, before it is renamed: completes or undoes the commit that an ended run left of
// this pair (the targets, in one folder), and says which in one line. Raises FileCreateError naming the
// record and what to do, having changed nothing, when something at a record's name cannot be used or
// the repair cannot prove what it needs.
void repairPair(const std::string& firstTarget, const std::string& secondTarget,
                const std::string& shownFirst);

} // namespace platform::record
