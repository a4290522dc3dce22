#include "ReplacingFile.h"

#include "ClosingBehind.h"
#include "CommitRecord.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "HiddenFiles.h"
#include "KeptAside.h"
#include "PairLock.h"
#include "System.h"
#include "TextEncoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One pair's commit (its lock, the old first target kept aside, the commit record, the renames), the
// rounds in which a batch commits its waiting pairs, and the batch itself.
namespace platform {
namespace {

using hidden::raiseWriteError;

// Renaming both over one file would leave only the second.
[[noreturn]] void refuseOneFile(const ReplacingFile& first, const ReplacingFile& second) {
    throw FileCreateError("Cannot create file \"" + printable(second.path()) + "\". It is the file \"" +
                          printable(first.path()) + "\"");
}

} // namespace

// One pair's commit: its lock, the old first target kept aside and the commit record, then the renames.
class PairCommit {
public:
    PairCommit(ReplacingFile& first, ReplacingFile& second)
        : m_first(first), m_second(second), m_folder(os::folderWithSeparator(first.m_target)),
          m_lock(first.m_target, first.m_path, second.m_path) {}

    // Takes the pair's lock (false at once when another run holds it and wait is false), completes or
    // undoes what an ended run left of the pair, checks again what the plan checked, keeps the old first
    // target aside and writes the commit record, not yet flushed.
    bool prepare(bool wait) {
        const PairLock::Outcome lock = m_lock.take(wait);
        if (lock == PairLock::Outcome::Busy) return false;
        // A record that no live run holds the lock for is one an ended run left.
        if (lock == PairLock::Outcome::Held && recorded())
            record::repairPair(m_first.m_target, m_second.m_target, m_first.m_path);
        // Whatever was checked before the wait, before this run's turn, is checked again.
        const std::optional<os::FileIdentity> first = m_first.recheck();
        const std::optional<os::FileIdentity> second = m_second.recheck();
        if (first && first == second) refuseOneFile(m_first, m_second);
        m_oldTargets = {first, second};
        if (first) m_keptAside.emplace(m_first);
        return true;
    }

    // Drops the old first target's hidden name, its pair through; what could not be removed, or empty.
    std::string releaseAside() {
        if (!m_keptAside) return {};
        std::string left = m_keptAside->release();
        m_keptAside.reset();
        return left;
    }

    // The old targets held until a closer frees their blocks, each only while it is the file the
    // recheck vouched for.
    void holdOldTargets() {
        const std::pair<const ReplacingFile*, std::optional<os::FileIdentity>> old[] = {
            {&m_first, m_oldTargets[0]}, {&m_second, m_oldTargets[1]}};
        for (const auto& [file, identity] : old) {
            if (!identity) continue;
            os::File held = os::File::holdOnly(file->m_target);
            os::FileStatus status;
            if (held.isOpen() && held.status(status) && status.identity == *identity)
                m_held.push_back(std::move(held));
        }
    }
    std::vector<os::File> releaseHeld() { return std::exchange(m_held, {}); }

    // The record names both files in one folder; a pair split over two folders goes without one.
    bool recorded() const { return m_folder == os::folderWithSeparator(m_second.m_target); }
    const std::string& folder() const { return m_folder; }

    // What the record vouches for: the two new files and the old first target kept aside.
    record::PairEntry entry() const {
        record::PairEntry made;
        made.first = fileName(m_first.m_target);
        made.second = fileName(m_second.m_target);
        os::FileStatus status;
        if (!os::statusOf(m_first.m_temporary, status)) raiseWriteError(errno);
        made.firstNew = record::Vouched::of(status);
        if (!os::statusOf(m_second.m_temporary, status)) raiseWriteError(errno);
        made.secondNew = record::Vouched::of(status);
        if (m_keptAside) made.aside = record::Vouched::of(m_keptAside->status());
        return made;
    }

    // The commit record at both names, not yet flushed.
    void writeRecord(const std::shared_ptr<record::RoundRecord>& round, const record::PairEntry& own) {
        m_record.emplace(m_first.m_target, m_second.m_target, m_first.m_path, round, own);
    }

    // Both files and the record on the disk, as they must be before the first rename; with dataOnly,
    // the file system's records of them wait for one flush of the whole file system.
    void flush(bool dataOnly) {
        m_first.syncClosed(dataOnly);
        m_second.syncClosed(dataOnly);
        if (m_keptAside) m_keptAside->flush(dataOnly);
        if (m_record) m_record->flush(dataOnly);
    }

    // The folders whose names the renames change.
    std::vector<std::string> folders() const {
        std::vector<std::string> folders{m_folder};
        if (const std::string second(os::folderWithSeparator(m_second.m_target)); second != m_folder)
            folders.push_back(second);
        return folders;
    }

    void rename() {
        try {
            m_first.commit();
        } catch (...) {
            m_second.discard();
            throw;
        }
        // On a failure of the second, the first target goes back to what it was: its old content, or no
        // file. Returns the hidden name the old content stays under when even that fails, which the
        // record then keeps for the next run to put back.
        const auto putFirstBack = [&]() -> std::string {
            if (!m_keptAside) {
                if (!os::removeFile(m_first.m_target) && m_record) m_record->keep();
                return {};
            }
            std::string aside = m_keptAside->name();
            if (!m_keptAside->restore()) {
                if (m_record) m_record->keep();
                return aside;
            }
            return {};
        };
        try {
            m_second.commit();
        } catch (const Exception& error) {
            const std::string aside = putFirstBack();
            if (aside.empty()) throw;
            const auto* created = dynamic_cast<const FileCreateError*>(&error);
            throw FileCreateError(std::string(error.what()) + ". The earlier \"" + printable(m_first.m_path) +
                                      "\" is kept as \"" + printable(aside) + "\"",
                                  created ? created->systemError() : 0);
        } catch (...) {
            putFirstBack();
            throw;
        }
        if (m_record) m_record->done(m_first.m_path);
    }

    struct Waiting {
        std::unique_ptr<ReplacingFile> first;
        std::unique_ptr<ReplacingFile> second;
        std::size_t number = 0;
        std::exception_ptr error; // why it failed, once it is through
    };
    static Waiting handOver(ReplacingFile& first, ReplacingFile& second, std::size_t number);
    // With a closer, the replaced files' blocks are freed on its thread.
    static void commitAll(std::vector<Waiting>& pairs, ClosingBehind* closing = nullptr);

private:
    using Round = std::vector<std::pair<Waiting*, std::unique_ptr<PairCommit>>>;

    // Ends the pair's commit, its error (if any) already set; fail sets the one being handled.
    static void finish(Waiting& pair, std::unique_ptr<PairCommit>& commit);
    static void fail(Waiting& pair, std::unique_ptr<PairCommit>& commit);
    static Round prepareRound(std::vector<Waiting>& pairs, std::size_t& next, bool hold);
    static void recordRound(Round& round);
    static std::vector<std::string> flushRound(Round& round, bool together);
    static void syncFolders(Round& round, const std::vector<std::string>& folders, bool together);
    static void renameRound(Round& round, ClosingBehind* closing);

    ReplacingFile& m_first;
    ReplacingFile& m_second;
    std::string m_folder;
    PairLock m_lock;
    std::optional<KeptAside> m_keptAside;
    std::optional<record::RecordFile> m_record;
    std::array<std::optional<os::FileIdentity>, 2> m_oldTargets; // as the recheck found them
    std::vector<os::File> m_held;                                // the old targets, see holdOldTargets
};

namespace {

// The pair's error, with what its hidden file kept aside left behind; a failure of another kind (out of
// memory) keeps its own words and the line is told.
std::exception_ptr withLeft(std::exception_ptr error, const std::string& left) {
    if (left.empty()) return error;
    std::string sentence = left;
    sentence.front() = 'T';
    try {
        std::rethrow_exception(error);
    } catch (const FileCreateError& failure) {
        return std::make_exception_ptr(
            FileCreateError(std::string(failure.what()) + ". " + sentence, failure.systemError()));
    } catch (const WriteError& failure) {
        return std::make_exception_ptr(WriteError(std::string(failure.what()) + ". " + sentence));
    } catch (...) {
    }
    hidden::tell(left);
    return error;
}

} // namespace

void PairCommit::finish(Waiting& pair, std::unique_ptr<PairCommit>& commit) {
    const std::string left = commit->releaseAside();
    if (pair.error)
        pair.error = withLeft(pair.error, left);
    else if (!left.empty())
        hidden::tell(left);
    commit.reset();
}

void PairCommit::fail(Waiting& pair, std::unique_ptr<PairCommit>& commit) {
    pair.error = std::current_exception();
    finish(pair, commit);
    pair.first->discard();
    pair.second->discard();
}

// The pairs from next on whose locks are free, the first waited for if need be: a run that waited while
// it held other pairs could wait for a run that waits for one of those.
PairCommit::Round PairCommit::prepareRound(std::vector<Waiting>& pairs, std::size_t& next, bool hold) {
    Round round;
    for (; next < pairs.size(); ++next) {
        Waiting& pair = pairs[next];
        auto commit = std::make_unique<PairCommit>(*pair.first, *pair.second);
        try {
            if (!commit->prepare(round.empty())) break;
            if (hold) commit->holdOldTargets();
        } catch (...) {
            fail(pair, commit);
            continue;
        }
        round.emplace_back(&pair, std::move(commit));
    }
    recordRound(round);
    return round;
}

// The pairs of a folder share a record, a few dozen to one: one file to write, flush and free where each
// pair had its own.
void PairCommit::recordRound(Round& round) {
    struct Shared {
        std::string folder;
        record::CommitRecord record;
        std::vector<std::size_t> members;
    };
    std::vector<Shared> records;
    for (std::size_t at = 0; at < round.size(); ++at) {
        auto& [pair, commit] = round[at];
        if (!commit || !commit->recorded()) continue;
        try {
            record::PairEntry entry = commit->entry();
            const std::string& folder = commit->folder();
            const auto open = std::find_if(records.rbegin(), records.rend(), [&folder](const Shared& shared) {
                return shared.folder == folder;
            });
            if (open != records.rend() && open->members.size() < record::kPairsPerRecord) {
                open->record.pairs.push_back(entry);
                if (open->record.text().size() <= record::kRecordLimit) {
                    open->members.push_back(at);
                    continue;
                }
                open->record.pairs.pop_back();
            }
            records.push_back({folder, {{std::move(entry)}}, {at}});
        } catch (...) {
            fail(*pair, commit);
        }
    }
    for (const Shared& shared : records) {
        const auto file = std::make_shared<record::RoundRecord>(shared.record);
        for (std::size_t i = 0; i < shared.members.size(); ++i) {
            auto& [pair, commit] = round[shared.members[i]];
            try {
                commit->writeRecord(file, shared.record.pairs[i]);
            } catch (...) {
                fail(*pair, commit);
            }
        }
    }
}

// Flushes every file and record of the round; returns the folders they are in.
std::vector<std::string> PairCommit::flushRound(Round& round, bool together) {
    std::vector<std::string> folders;
    for (auto& [pair, commit] : round) {
        if (!commit) continue;
        try {
            commit->flush(together);
        } catch (...) {
            fail(*pair, commit);
            continue;
        }
        for (std::string& folder : commit->folders())
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
    }
    return folders;
}

// The records' names too, which a flush of the whole file system includes; a folder that cannot be
// flushed fails the pairs in it.
void PairCommit::syncFolders(Round& round, const std::vector<std::string>& folders, bool together) {
    for (const std::string& folder : folders) {
        if (together ? os::syncFileSystem(folder) : os::syncFolder(folder)) continue;
        const int error = errno;
        for (auto& [pair, commit] : round) {
            if (!commit) continue;
            const std::vector<std::string> ofPair = commit->folders();
            if (std::find(ofPair.begin(), ofPair.end(), folder) == ofPair.end()) continue;
            try {
                raiseWriteError(error);
            } catch (...) {
                fail(*pair, commit);
            }
        }
    }
}

void PairCommit::renameRound(Round& round, ClosingBehind* closing) {
    for (auto& [pair, commit] : round) {
        if (!commit) continue;
        try {
            commit->rename();
        } catch (...) {
            pair->error = std::current_exception();
        }
        // The old files' last names go with the commit; the holds, closed after, free their blocks. Only
        // a closer's commit holds them.
        std::vector<os::File> held = commit->releaseHeld();
        finish(*pair, commit);
        for (os::File& file : held)
            closing->close(std::move(file));
    }
}

// Every file and record of the pairs reaches the disk before the first rename, and the folders once after
// the last; a pair that fails leaves both its targets as they were and the others go on.
void PairCommit::commitAll(std::vector<Waiting>& pairs, ClosingBehind* closing) {
    // From the first lock to the last rename, another run's pair waits, and so do the signals that end a
    // run: a waiting pair's temporary files go with such a signal, a pair being renamed does not.
    const os::TerminationDeferred deferred;
    for (std::size_t next = 0; next < pairs.size();) {
        Round round = prepareRound(pairs, next, closing != nullptr);
        // Flushing each file on its own makes the disk empty its cache for each; several pairs wait for it
        // once, with everything else written to their file system (Linux).
        const bool together = round.size() > 1 && os::flushesFileSystemAtOnce();
        const std::vector<std::string> folders = flushRound(round, together);
        syncFolders(round, folders, together);
        renameRound(round, closing);
        // A failure here loses no file: the renames are done, only maybe not yet on the disk.
        for (const std::string& folder : folders)
            os::syncFolder(folder);
    }
}

// A pair's two written files, closed and handed over to wait for their commit.
PairCommit::Waiting PairCommit::handOver(ReplacingFile& first, ReplacingFile& second, std::size_t number) {
    try {
        if (first.m_file.isOpen()) first.closeWritten();
        if (second.m_file.isOpen()) second.closeWritten();
        if (first.sameTargetAs(second)) refuseOneFile(first, second);
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }
    return {ReplacingFile::takeOver(first), ReplacingFile::takeOver(second), number, nullptr};
}

void commitPair(ReplacingFile& first, ReplacingFile& second) {
    std::vector<PairCommit::Waiting> pairs;
    pairs.push_back(PairCommit::handOver(first, second, 0));
    PairCommit::commitAll(pairs);
    if (pairs.front().error) std::rethrow_exception(pairs.front().error);
}

struct BatchOfFiles::State {
    bool together = false;
    std::shared_ptr<hidden::FolderListings> listings = std::make_shared<hidden::FolderListings>();
    ClosingBehind closing;
    std::vector<PairCommit::Waiting> waiting;
    std::size_t given = 0;
    // A batch of another thread's run keeps what its files told for the batch that adopts it.
    bool keepsTold = false;
    std::vector<std::string> told;
};

BatchOfFiles::BatchOfFiles(Commits commits) : m_state(std::make_unique<State>()) {
    m_state->together = commits == Commits::Together;
}

std::unique_ptr<BatchOfFiles> BatchOfFiles::sharingListings() {
    auto shared = std::make_unique<BatchOfFiles>(Commits::Together);
    shared->m_state->listings = m_state->listings;
    shared->m_state->keepsTold = true;
    return shared;
}

std::optional<std::size_t> BatchOfFiles::adopt(BatchOfFiles& other) {
    for (const std::string& line : std::exchange(other.m_state->told, {}))
        tell(line);
    std::vector<PairCommit::Waiting> pairs = std::exchange(other.m_state->waiting, {});
    if (pairs.empty()) return std::nullopt;
    if (!m_state->together) {
        PairCommit::commitAll(pairs);
        for (const PairCommit::Waiting& pair : pairs)
            if (pair.error) std::rethrow_exception(pair.error);
        return std::nullopt;
    }
    std::optional<std::size_t> number;
    for (PairCommit::Waiting& pair : pairs) {
        number = pair.number = m_state->given++;
        m_state->waiting.push_back(std::move(pair));
    }
    return number;
}

void BatchOfFiles::tell(const std::string& line) {
    if (m_state->keepsTold)
        m_state->told.push_back(line);
    else
        hidden::tell(line);
}

BatchOfFiles::~BatchOfFiles() = default;

std::optional<std::size_t> BatchOfFiles::commitPair(ReplacingFile& first, ReplacingFile& second) {
    if (!m_state->together) {
        platform::commitPair(first, second);
        return std::nullopt;
    }
    const std::size_t number = m_state->given;
    m_state->waiting.push_back(PairCommit::handOver(first, second, number));
    ++m_state->given;
    return number;
}

hidden::FolderListings& BatchOfFiles::listings() {
    return *m_state->listings;
}

std::size_t BatchOfFiles::pairsWaiting() const {
    return m_state->waiting.size();
}

std::vector<BatchOfFiles::Outcome> BatchOfFiles::commitWaiting() {
    std::vector<PairCommit::Waiting> pairs = std::exchange(m_state->waiting, {});
    // A lone pair's old files have no renames to be freed beside: no thread for them.
    PairCommit::commitAll(pairs, pairs.size() > 1 ? &m_state->closing : nullptr);
    std::vector<Outcome> outcomes;
    for (const PairCommit::Waiting& pair : pairs) {
        Outcome outcome{pair.number, {}};
        if (pair.error) {
            try {
                std::rethrow_exception(pair.error);
            } catch (const std::bad_alloc&) {
                outcome.error = "Out of memory";
            } catch (const FileCreateError& failure) {
                outcome.error = failure.what();
                outcome.systemError = failure.systemError();
            } catch (const std::exception& failure) {
                outcome.error = failure.what();
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace platform
