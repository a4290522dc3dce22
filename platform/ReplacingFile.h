#pragma once

// Replacing files so that a failure never leaves a truncated file or a mismatched pair: the file
// (ReplacingFile.cpp), the pair's commit and the batch (PairCommit.cpp), on top of the hidden names and
// their clean-up (HiddenFiles.h), the old first file kept aside (KeptAside.h), the commit record and its
// repair (CommitRecord.h), the pair's lock (PairLock.h), the replaced files freed behind
// (ClosingBehind.h) and the fault seams for tests (ReplaceFaults.h).
//
// Trusts the paths its caller gives and what the caller checked of them (which this layer checks again
// under the pair's lock where a wait came between, see recheckWith); trusts nothing it finds beside them.

#include "ReplaceFaults.h"
#include "System.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class BatchOfFiles;
namespace hidden {
class FolderListings;
}

// The new content of a file, written into a hidden temporary file beside it and put in its place only
// when it is complete and on the disk, so that a failed run never leaves a truncated file where a good
// one was. The temporary file, ".<name>.cloudcover-<process id>-<letters>.tmp", is held in use by its
// run (os::File::holdInUse) for as long as it lives, and a later run removes it only when it can take
// that lock, so never while its run lives, in whatever PID namespace or host; SIGINT, SIGTERM, SIGHUP
// and SIGQUIT remove it before the program ends.
//
// A target that is a symbolic link is followed: the file it points to is replaced and the link stays;
// a link that another user planted in a folder everyone may write, as the last part of the path or as
// any folder on the way, is refused (see plantedLinkError). The temporary file is born with an existing
// target's permission bits, then gets its owner (or at least its group), access control list and
// extended attributes; what it cannot keep is told through the notice (setCommitRepairNotice). A target that
// exists but is no regular file (a folder, a pipe, a device) is refused, and so is another user's file in a
// sticky folder (as /tmp), which only its owner may replace there (EPERM, before anything is made; see
// os::mayReplaceIn). Errors are raised as FileCreateError
// "Cannot create file "<path>". <reason>" and WriteError "Stream write error: <reason>", naming the path as
// given.
//
// Until it is committed, the destructor removes the temporary file and the target is untouched.
class ReplacingFile {
public:
    // With a batch, the target's folder is listed once for the whole batch (see BatchOfFiles).
    explicit ReplacingFile(const std::string& path, BatchOfFiles* batch = nullptr);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    // Flushes and closes the temporary file, reporting a failure that the system only tells at the end.
    void finish();
    // Finishes if need be and puts the new content in place of the target.
    void commit();

    // The path as given, and the file it leads to through links, which is what gets replaced.
    const std::string& path() const { return m_path; }
    const std::string& target() const { return m_target; }
    // The hidden temporary file, empty once committed or removed.
    const std::string& temporary() const { return m_temporary; }
    // True when both lead to the same file, whether it exists yet or not, as they were made.
    bool sameTargetAs(const ReplacingFile& other) const;

    // What the caller checked of the target before its content was made, checked again just before
    // the target is replaced (once a pair's lock is held, after any wait for another run): check gets
    // the target when it is there and is no longer the file it was when this one was made, and returns
    // why it must not be replaced (empty when it may). The path's links are checked again in any case,
    // and a target that changed (or changed hands) whether a sticky folder lets this user replace it.
    void recheckWith(std::function<std::string(const std::string& target)> check);

private:
    friend void commitPair(ReplacingFile& first, ReplacingFile& second);
    friend class BatchOfFiles;
    friend class PairCommit;

    ReplacingFile() = default;
    // Takes over another's temporary file, which that one then no longer has.
    static std::unique_ptr<ReplacingFile> takeOver(ReplacingFile& from);

    void flush();
    void writeAll(std::string_view bytes);
    // Closes the temporary file with all its bytes written, but maybe not yet on the disk.
    void closeWritten();
    // Waits until the closed temporary file's data is on the disk; with dataOnly, leaves the file system's
    // records of it to a flush of the whole file system.
    void syncClosed(bool dataOnly);
    void discard();
    // Raises FileCreateError when the target is no longer what the plan judged (see recheckWith); the
    // target's identity now, none when it is not there.
    std::optional<os::FileIdentity> recheck() const;
    [[noreturn]] void raiseCreateError(int errorNumber) const;
    // The same for a failure to follow the path's links, a planted one told as such (plantedLinkError).
    [[noreturn]] void raiseLinkError(int errorNumber) const;

    std::string m_path;
    std::string m_target;
    std::string m_temporary; // empty once committed or removed
    os::File m_file;
    os::File m_inUse; // the temporary file's in-use lock, which tells other runs that it lives
    bool m_targetExisted = false;
    os::FileStatus m_planned; // the target when it existed, as this file was made
    std::function<std::string(const std::string& target)> m_check;
    int m_signalSlot = -1; // of the temporary file, removed when a signal ends the program
    // Small writes gathered into chunks, so that a file written line by line costs few system calls.
    std::string m_buffer;
};

// Puts two finished (or finishable) files in place as a pair: either both targets get their new
// content, or, on any failure, both keep what they held before (or stay absent) and no temporary file
// is left. Two processes replacing one pair take turns (a lock on a hidden file beside the first
// target), and a signal that ends the program waits until both are in place. The old first target is
// kept aside until the second is in place, so that a failing second rename can put it back. For a kill
// that cannot wait (SIGKILL, a power cut), a commit record beside both targets
// (".<name>.cloudcover-commit", vouching for the new files and the old one kept aside by identity) lets
// the next run that replaces the same pair complete the commit, or undo it, under the pair's lock before
// anything else (see CommitRecord.h). Something at the lock's or a record's name that may not be used
// stops the pair with FileCreateError naming it, nothing written. Both files, the record and its name
// in the folder are on the disk before the first rename, and the folder is flushed again after the
// second.
void commitPair(ReplacingFile& first, ReplacingFile& second);

// The state one call that writes many pairs keeps for them: the call owns it and hands it to each
// ReplacingFile it makes and to commitPair below; nothing of it is global. Each folder is listed only
// once for the hidden files that runs killed earlier left there, however many files the batch writes
// into it: a batch of many inputs in one folder takes time in proportion to it, not to its square.
// Hidden files left meanwhile wait for a later run.
//
// With Commits::Together, commitPair puts no pair in place: it closes the pair's written files and keeps
// them waiting (their targets untouched) until commitWaiting, which first flushes the files and commit
// records of all the waiting pairs to the disk (the pairs of one folder sharing a record file), then
// renames pair by pair in the order they came, each pair with the guarantee the free commitPair gives it.
// Waiting on the disk one file after another is
// what a batch of small files spends most of its time on. The owner calls commitWaiting often enough to
// keep the pairs waiting few (a temporary file keeps its lock open while it waits); a batch that ends
// drops the pairs still waiting, whose targets keep what they held.
class BatchOfFiles {
public:
    enum class Commits { OneByOne, Together };
    explicit BatchOfFiles(Commits commits = Commits::OneByOne);
    ~BatchOfFiles();
    BatchOfFiles(const BatchOfFiles&) = delete;
    BatchOfFiles& operator=(const BatchOfFiles&) = delete;

    // Puts the pair in place at once, as the free commitPair does (OneByOne), and returns nothing; or
    // keeps it waiting (Together) and returns its number among the pairs this batch was given, from 0.
    std::optional<std::size_t> commitPair(ReplacingFile& first, ReplacingFile& second);
    std::size_t pairsWaiting() const;

    // What became of one waiting pair: its number, and why it failed (the message of the error the free
    // commitPair would have raised, and its errno as FileCreateError carries it), empty when it is in place.
    struct Outcome {
        std::size_t pair = 0;
        std::string error;
        int systemError = 0;
        bool operator==(const Outcome&) const = default;
    };
    // Puts the waiting pairs in place; their outcomes in the order they came.
    std::vector<Outcome> commitWaiting();

    // A batch for the pair of one run on another thread: it lists folders through this batch's listings,
    // which several threads may use at once, and keeps its pair waiting, with the lines its files told
    // (see setCommitRepairNotice), until this batch adopts it on its own thread, in the order the pairs
    // are to be put in place.
    std::unique_ptr<BatchOfFiles> sharingListings();
    // Takes over the pair waiting in a batch made by sharingListings as commitPair would have taken it:
    // tells what its files told, then puts it in place at once (OneByOne), raising what commitPair
    // raises, or keeps it waiting and returns its number here (Together).
    std::optional<std::size_t> adopt(BatchOfFiles& other);

private:
    friend class ReplacingFile;
    hidden::FolderListings& listings();
    // Says the line now, or keeps it for the batch that adopts this one.
    void tell(const std::string& line);
    struct State;
    std::unique_ptr<State> m_state;
};

// How commitPair waits for another run that is replacing the same pair: it tells onWaiting (the paths of
// the pair as given and the holder's process id, 0 when the system does not tell) once after
// noticeAfter, and gives up after limit with FileCreateError "Cannot create file "<first>". Another
// run ...", writing nothing. A signal that ends the program ends it at once during the wait. The
// defaults wait 30 seconds and tell nobody.
struct PairWait {
    std::chrono::milliseconds noticeAfter{1000};
    std::chrono::milliseconds limit{30'000};
    std::function<void(const std::string& first, const std::string& second, std::uint64_t holder)> onWaiting;
};
void setPairWait(PairWait wait);

// Told, in one line, what a run did about a pair's commit that an ended run left half done, and what a
// new file could not keep of the one it replaces; by default the line goes to stderr.
using CommitRepairNotice = std::function<void(const std::string& line)>;
void setCommitRepairNotice(CommitRepairNotice notice);

} // namespace platform
