#include "ReplacingFile.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "System.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

[[noreturn]] void raiseWriteError(int errorNumber) {
    throw WriteError("Stream write error: " + systemErrorText(errorNumber));
}

// Writes all of bytes; false with the error number when the system refuses or takes nothing (a full
// device says so by writing nothing).
bool writeFully(os::File& file, std::string_view bytes, int& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t put = file.write(bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// A size as a person reads it, in decimal units as disks are sold.
std::string sizeText(std::uint64_t bytes) {
    constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    while (bytes >= 10'000 && unit + 1 < std::size(kUnits)) {
        bytes /= 1000;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

// Raises WriteError when writing size more bytes to the file at path (shown as shownPath) would leave less
// than a small reserve free on its file system (1% of it, at most 256 MB), which the system and other
// programs need more than our outputs do. Where the system cannot tell, the write goes on and says what it
// meets.
void keepReserve(const std::string& shownPath, const std::string& path, std::uint64_t size) {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    if (!os::spaceOn(std::string(directoryWithSeparator(path)), available, total)) return;
    const std::uint64_t reserve = std::min<std::uint64_t>(total / 100, 256'000'000);
    if (available >= reserve && available - reserve >= size) return;
    throw WriteError("Stream write error: Not enough free space for \"" + printable(shownPath) +
                     "\": it would leave less than " + sizeText(reserve) + " of the disk's " +
                     sizeText(total) + " free (" + sizeText(available) + " free now" +
                     (size > 0 ? ", " + sizeText(size) + " more to write" : std::string()) +
                     "); free some space, or write the files elsewhere");
}

constexpr int kNameAttempts = 100; // hidden names that may already be taken before one is free

ReplaceFaultHook& faultHook() {
    static ReplaceFaultHook hook;
    return hook;
}

// The error number a test wants this step to fail with; 0 to go on.
int injectedFault(ReplaceStep step, const std::string& path) {
    const ReplaceFaultHook& hook = faultHook();
    return hook ? hook(step, path) : 0;
}

std::string_view fileNameOf(std::string_view path) {
    return path.substr(directoryWithSeparator(path).size());
}

// What every hidden name beside a target starts with: ".<name>.cloudcover-". The name is cut short so
// that the hidden name fits wherever the target's name fits.
std::string hiddenPrefix(const std::string& target) {
    std::string prefix = ".";
    prefix += fileNameOf(target).substr(0, 100);
    prefix += ".cloudcover-";
    return prefix;
}

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kRandomLetters = 6;

// A fresh hidden name beside the target, ".<name>.cloudcover-<process id>-<six letters>.tmp": the
// process id tells a later run whether the file is still being written.
std::string hiddenNameBeside(const std::string& target) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ os::processId() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(directoryWithSeparator(target));
    name += hiddenPrefix(target);
    name += std::to_string(os::processId());
    name += '-';
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[random() % kLetters.size()];
    name += kTemporaryEnd;
    return name;
}

// The process that made a hidden name beside the target, or 0 when the name is none of ours.
std::uint64_t makerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(kTemporaryEnd)) return 0;
    name = name.substr(prefix.size(), name.size() - prefix.size() - kTemporaryEnd.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 19 || name.size() - dash - 1 != kRandomLetters)
        return 0;
    std::uint64_t id = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
    }
    for (const char c : name.substr(dash + 1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    return id;
}

// Holds a hidden file just made in use; false when another run's clean-up took it before the lock did
// (it found the file not yet held), so that a fresh name is needed. A file system without locks
// leaves the file unheld, and nobody can judge it stale there either.
bool holdAsOurs(const std::string& name, const os::FileStatus& made, os::File& inUse) {
    inUse = os::File::holdInUse(name);
    if (!inUse.isOpen()) return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    os::FileStatus named;
    if (os::statusOf(name, named) && named.identity == made.identity) return true;
    inUse = os::File();
    errno = EWOULDBLOCK;
    return false;
}

// After holdAsOurs said no: true when another run's clean-up took the file first (it holds it, or has
// removed it), so that another name may do; false when the lock could not be had at all (too many open
// files), and the file made is no use.
bool takenByAnother() {
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == ENOENT;
}

PairWait& pairWait() {
    static PairWait wait;
    return wait;
}

// Waits for the lock on file, held by another run of the pair: false when the file system has no locks.
bool waitForLock(os::File& file, const ReplacingFile& first, const ReplacingFile& second) {
    const PairWait& wait = pairWait();
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        if (file.tryLock()) return true;
        if (errno != EWOULDBLOCK && errno != EAGAIN) return false;
        // Nothing is renamed yet: a signal that ends the program need not wait for the pair.
        os::endIfTerminationWaits();
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!told && waited >= wait.noticeAfter) {
            told = true;
            if (wait.onWaiting) wait.onWaiting(first.path(), second.path(), file.lockHolder());
        }
        if (waited >= wait.limit) {
            const std::uint64_t holder = file.lockHolder();
            const std::string who = holder != 0 ? "Process " + std::to_string(holder) : "Another process";
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
            throw FileCreateError("Cannot create file \"" + printable(first.path()) + "\". " + who +
                                  " kept it and \"" + printable(second.path()) + "\" locked for " +
                                  std::to_string(seconds) +
                                  " s, so nothing was written: try again when that run has finished, or wait "
                                  "longer");
        }
        std::this_thread::sleep_for(pause);
    }
}

// The hidden file beside the first target whose lock a pair's commit holds.
std::string pairLockPath(const std::string& firstTarget) {
    return std::string(directoryWithSeparator(firstTarget)) + hiddenPrefix(firstTarget) + "lock";
}

// A lock on a hidden file beside the first target, held while a pair is renamed (or an interrupted
// commit repaired), so that two runs writing one pair take turns and each leaves a whole pair of its
// own. Its holder removes the file; a waiter that then holds a file no longer in the folder tries
// again.
class PairLock {
public:
    explicit PairLock(std::string path) : m_path(std::move(path)) {}
    ~PairLock() {
        if (!m_file.isOpen()) return;
        os::removeFile(m_path);
        m_file = os::File();
    }
    PairLock(const PairLock&) = delete;
    PairLock& operator=(const PairLock&) = delete;

    // Takes the lock with take(file), which waits or not; false when take says it is not to be had.
    template <typename Take> bool take(const Take& take) {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            os::File file = os::File::openForLocking(m_path);
            if (!file.isOpen()) {
                // On Windows a removed file that another run still holds cannot be opened for a moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (!take(file)) return false;
            os::FileStatus held;
            os::FileStatus named;
            if (file.status(held) && os::statusOf(m_path, named) && held.identity == named.identity) {
                m_file = std::move(file);
                return true;
            }
        }
        return false;
    }

private:
    std::string m_path;
    os::File m_file;
};

// What a pair's commit is about to do, written and flushed beside the first target before its first
// rename and removed after its second, so that a run that finds it (its writer killed between the
// renames) can complete the commit or undo it. Names are of files in the targets' one folder; the
// identities tell which renames were done.
struct CommitRecord {
    std::string first;
    std::string firstTemporary;
    os::FileIdentity firstNew;
    std::string second;
    std::string secondTemporary;
    os::FileIdentity secondNew;
    std::string aside; // the old first target, empty when there was none

    // NUL-separated, as a name may hold any other byte; "end" shows that it was written whole.
    std::string text() const {
        std::string out = "cloudcover commit 1";
        for (const std::string& field :
             {first, firstTemporary, std::to_string(firstNew.volume), std::to_string(firstNew.file), second,
              secondTemporary, std::to_string(secondNew.volume), std::to_string(secondNew.file), aside,
              std::string("end")}) {
            out += '\0';
            out += field;
        }
        return out;
    }

    bool read(std::string_view text) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find('\0', start);
            fields.emplace_back(text.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        if (fields.size() != 11 || fields[0] != "cloudcover commit 1" || fields[10] != "end") return false;
        const auto number = [](const std::string& digits, std::uint64_t& value) {
            value = 0;
            for (const char c : digits) {
                if (c < '0' || c > '9') return false;
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
            }
            return !digits.empty();
        };
        first = fields[1];
        firstTemporary = fields[2];
        second = fields[5];
        secondTemporary = fields[6];
        aside = fields[9];
        return number(fields[3], firstNew.volume) && number(fields[4], firstNew.file) &&
               number(fields[7], secondNew.volume) && number(fields[8], secondNew.file);
    }
};

constexpr std::string_view kRecordEnd = "commit";

CommitRepairNotice& repairNotice() {
    static CommitRepairNotice notice;
    return notice;
}

void tell(const std::string& line) {
    if (repairNotice()) repairNotice()(line);
}

bool isIdentityOf(const std::string& path, const os::FileIdentity& identity) {
    os::FileStatus status;
    return os::statusOf(path, status) && status.identity == identity;
}

// The commit record of a pair, under the name of each of its two files, so that a run writing either
// finds it without listing the folder.
std::string recordPathOf(const std::string& folder, std::string_view name) {
    return folder + hiddenPrefix(std::string(name)) + std::string(kRecordEnd);
}

bool readRecord(const std::string& path, CommitRecord& record) {
    try {
        return record.read(readWholeFile(path));
    } catch (const Exception&) {
        return false;
    }
}

// Completes or undoes the commit an ended run left in the record at path, under the pair's lock:
// completes it when its first rename was done and its second can be, else puts the first target back;
// says which in one line. The record stays for the next run when even that fails.
void repairCommit(const std::string& folder, const std::string& path) {
    CommitRecord record;
    // Written only part-way: its run was killed before its first rename, which the file's flush precedes.
    if (!readRecord(path, record)) {
        os::removeFile(path);
        return;
    }
    const std::string first = folder + record.first;
    const std::string second = folder + record.second;
    const std::string pair = "\"" + printable(first) + "\" and \"" + printable(second) + "\"";
    const bool firstNew = isIdentityOf(first, record.firstNew);
    const bool secondNew = isIdentityOf(second, record.secondNew);
    if (firstNew && secondNew) {
        // Killed only after both renames: nothing but the tidying is left.
    } else if (firstNew && isIdentityOf(folder + record.secondTemporary, record.secondNew) &&
               injectedFault(ReplaceStep::Rename, second) == 0 &&
               os::replaceFile(folder + record.secondTemporary, second)) {
        tell("completed the replacement of " + pair + " that a run ended between its two renames");
    } else if (secondNew && isIdentityOf(folder + record.firstTemporary, record.firstNew) &&
               injectedFault(ReplaceStep::Rename, first) == 0 &&
               os::replaceFile(folder + record.firstTemporary, first)) {
        // Only a power cut that kept the second rename but not the first comes here.
        tell("completed the replacement of " + pair + " that a run ended between its two renames");
    } else {
        const bool back = !firstNew || (record.aside.empty() ? os::removeFile(first)
                                                             : os::replaceFile(folder + record.aside, first));
        if (!back) {
            tell("could not undo the replacement of " + pair +
                 " that a run ended part-way: " + systemErrorText(errno) + "; the next run tries again");
            return;
        }
        for (const std::string& temporary : {record.firstTemporary, record.secondTemporary})
            os::removeFile(folder + temporary);
        tell("undid the replacement of " + pair + " that a run ended part-way: both keep what they held");
    }
    if (!record.aside.empty()) os::removeFile(folder + record.aside);
    os::removeFile(recordPathOf(folder, record.second));
    os::removeFile(recordPathOf(folder, record.first));
}

// Repairs the commit in the record at path when no run holds its pair: a live run's commit holds it,
// and repairs what it finds under the lock itself.
void repairAbandonedCommit(const std::string& folder, const std::string& path) {
    CommitRecord record;
    if (!readRecord(path, record)) return;
    PairLock lock(pairLockPath(folder + record.first));
    if (lock.take([](os::File& file) { return file.tryLock(); })) repairCommit(folder, path);
}

// True while a commit record names the hidden file: it may hold the only copy of an output. A record
// that cannot be read counts as naming it.
bool namedInRecord(const std::string& recordPath, const std::string& name) {
    os::FileStatus status;
    if (!os::statusOf(recordPath, status)) return false;
    CommitRecord record;
    return !readRecord(recordPath, record) || name == record.firstTemporary ||
           name == record.secondTemporary || name == record.aside;
}

// The folders a batch lists once, each as the hidden names of ours by the prefix of their target.
using HiddenNames = std::unordered_map<std::string, std::vector<std::string>>;
std::optional<std::map<std::string, HiddenNames>> g_batchListings;

std::string_view prefixOfHiddenName(std::string_view name) {
    constexpr std::string_view kMark = ".cloudcover-";
    const std::size_t mark = name.rfind(kMark);
    return name.starts_with('.') && mark != std::string_view::npos ? name.substr(0, mark + kMark.size())
                                                                   : std::string_view{};
}

// The names in folder that start with prefix, from the batch's one listing of it where there is one.
std::vector<std::string> hiddenNamesIn(const std::string& folder, const std::string& prefix) {
    if (!g_batchListings) {
        std::vector<std::string> names = os::folderEntries(folder);
        std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
        return names;
    }
    auto [listing, fresh] = g_batchListings->try_emplace(folder);
    if (fresh)
        for (std::string& name : os::folderEntries(folder))
            if (const std::string_view of = prefixOfHiddenName(name); !of.empty())
                listing->second[std::string(of)].push_back(std::move(name));
    const auto names = listing->second.find(prefix);
    return names == listing->second.end() ? std::vector<std::string>{} : names->second;
}

// Hidden files that a run killed while it wrote this target left beside it: a live run holds each of
// its own in use, wherever it runs. A commit the target is part of, interrupted between its renames,
// is repaired first, and a file a commit record names is never removed as stale.
void tidyBeside(const std::string& target) {
    const std::string folder(directoryWithSeparator(target));
    const std::string prefix = hiddenPrefix(target);
    const std::string recordPath = recordPathOf(folder, fileNameOf(target));
    os::FileStatus status;
    if (os::statusOf(recordPath, status)) repairAbandonedCommit(folder, recordPath);
    for (const std::string& name : hiddenNamesIn(folder, prefix))
        if (const std::uint64_t maker = makerOf(name, prefix); maker != 0 && !namedInRecord(recordPath, name))
            os::removeIfAbandoned(folder + name, maker);
}

// Creates a hidden file beside the target that no other file had, held in use by inUse, with the
// target's permissions and owner when the target exists, else with those a new file gets. A file that
// is not open has errno set.
os::File createHiddenFile(const std::string& target, const os::FileStatus* existing, std::string& name,
                          os::File& inUse) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = hiddenNameBeside(target);
        os::File file = os::File::openForWriting(name, os::File::Creation::New);
        if (!file.isOpen() && errno == EEXIST) continue;
        if (!file.isOpen()) return file;
        os::FileStatus made;
        if (!file.status(made)) return os::File();
        if (!holdAsOurs(name, made, inUse)) {
            if (takenByAnother()) continue;
            const int error = errno;
            file = os::File();
            os::removeFile(name);
            errno = error;
            return os::File();
        }
        if (existing) file.takeModeAndOwner(*existing);
        return file;
    }
    errno = EEXIST;
    return os::File();
}

// The old content of a target, kept under a hidden name beside it until the new pair is in place.
class KeptAside {
public:
    explicit KeptAside(const ReplacingFile& file) : m_target(file.target()) {
        if (linkAside(file.path())) return;
        copyAside(file);
    }
    ~KeptAside() {
        if (!m_name.empty()) os::removeFile(m_name);
    }
    KeptAside(const KeptAside&) = delete;
    KeptAside& operator=(const KeptAside&) = delete;

    // Puts the old content back; false, leaving it under its hidden name, when the system refuses.
    bool restore() {
        const bool restored = os::replaceFile(m_name, m_target);
        m_name.clear();
        m_inUse = os::File();
        return restored;
    }
    const std::string& name() const { return m_name; }

private:
    // A second hard link costs nothing, where the file system has them.
    bool linkAside(const std::string& path) {
        if (injectedFault(ReplaceStep::KeepAside, path) != 0) return false;
        os::FileStatus old;
        if (!os::statusOf(m_target, old)) return false;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            m_name = hiddenNameBeside(m_target);
            if (os::hardLink(m_target, m_name)) {
                if (holdAsOurs(m_name, old, m_inUse)) return true;
                if (takenByAnother()) continue;
                os::removeFile(m_name);
                break;
            }
            if (errno != EEXIST) break;
        }
        m_name.clear();
        return false;
    }

    void copyAside(const ReplacingFile& file) {
        const std::string content = readWholeFile(m_target);
        os::FileStatus info;
        const bool known = os::statusOf(m_target, info);
        std::string name;
        os::File aside = createHiddenFile(m_target, known ? &info : nullptr, name, m_inUse);
        if (!aside.isOpen()) {
            const int error = errno;
            throw FileCreateError("Cannot create file \"" + printable(file.path()) + "\". " +
                                  systemErrorText(error));
        }
        int error = 0;
        const bool written = writeFully(aside, content, error);
        if (!aside.close() && written) error = errno;
        if (error != 0) {
            os::removeFile(name);
            raiseWriteError(error);
        }
        m_name = name;
    }

    std::string m_target;
    std::string m_name;
    os::File m_inUse; // the lock on the hidden file, held while it lives
};

// The commit record of a pair, on the disk from its construction until done() or, on a failure before
// the first rename is done, its destruction. Raises WriteError when it cannot be written.
class RecordFile {
public:
    RecordFile(const std::string& folder, const ReplacingFile& first, const ReplacingFile& second,
               const std::string& aside)
        : m_path(recordPathOf(folder, fileNameOf(first.target()))),
          m_secondPath(recordPathOf(folder, fileNameOf(second.target()))) {
        if (const int error = injectedFault(ReplaceStep::Record, first.path()); error != 0)
            raiseWriteError(error);
        CommitRecord record;
        record.first = fileNameOf(first.target());
        record.firstTemporary = fileNameOf(first.temporary());
        record.second = fileNameOf(second.target());
        record.secondTemporary = fileNameOf(second.temporary());
        record.aside = fileNameOf(aside);
        os::FileStatus status;
        if (!os::statusOf(first.temporary(), status)) raiseWriteError(errno);
        record.firstNew = status.identity;
        if (!os::statusOf(second.temporary(), status)) raiseWriteError(errno);
        record.secondNew = status.identity;
        write(m_path, record.text());
        if (!os::hardLink(m_path, m_secondPath)) write(m_secondPath, record.text());
    }
    ~RecordFile() {
        if (!m_kept) remove();
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Waits until the record is on the disk: it must be before the first rename.
    void flush(bool dataOnly) {
        if (!(dataOnly ? os::writeOutFile(m_path) : os::syncFile(m_path))) raiseWriteError(errno);
    }
    // Both files are in place.
    void done(const std::string& firstPath) {
        injectedFault(ReplaceStep::Forget, firstPath);
        remove();
        m_kept = true;
    }
    // Left for the next run, which finishes what this one could not.
    void keep() { m_kept = true; }

private:
    // Flushed with the files of the pair, before its first rename.
    void write(const std::string& path, const std::string& text) {
        os::File file = os::File::openForWriting(path, os::File::Creation::Truncate);
        int error = file.isOpen() ? 0 : errno;
        if (error == 0 && !writeFully(file, text, error) && error == 0) error = errno;
        if (error == 0) file.startFlush();
        if (error == 0 && !file.close()) error = errno;
        if (error == 0) return;
        remove();
        raiseWriteError(error);
    }
    void remove() {
        os::removeFile(m_secondPath);
        os::removeFile(m_path);
    }

    std::string m_path;
    std::string m_secondPath;
    bool m_kept = false;
};

} // namespace

void setCommitRepairNotice(CommitRepairNotice notice) {
    repairNotice() = std::move(notice);
}

void setPairWait(PairWait wait) {
    pairWait() = std::move(wait);
}

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook() = std::move(hook);
}

ReplacingFile::ReplacingFile(const std::string& path) : m_path(path) {
    // A path holding a NUL, which the system would cut short, is refused here by the seam (EINVAL).
    if (const std::string planted = plantedLinkError(path); !planted.empty()) throw FileCreateError(planted);
    os::FileStatus info;
    if (const int error = os::followLinks(path, m_target, info, m_targetExisted); error != 0)
        raiseCreateError(error);
    if (m_targetExisted) {
        if (info.kind == os::FileKind::Directory) raiseCreateError(EISDIR);
        // A pipe or a device cannot be replaced by renaming, and writing into it is no replacement.
        if (info.kind != os::FileKind::Regular)
            throw FileCreateError("Cannot create file \"" + printable(path) + "\". It is not a regular file");
        // A file its owner made read-only stays as it is, as it would if it were written in place.
        if (!os::mayWrite(m_target)) raiseCreateError(errno);
    }
    if (const int error = injectedFault(ReplaceStep::Create, m_path); error != 0) raiseCreateError(error);
    tidyBeside(m_target);
    keepReserve(m_path, m_target, 0);
    m_file = createHiddenFile(m_target, m_targetExisted ? &info : nullptr, m_temporary, m_inUse);
    if (!m_file.isOpen()) {
        const int error = errno;
        m_temporary.clear();
        raiseCreateError(error);
    }
    m_signalSlot = os::removeOnTermination(m_temporary);
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::raiseCreateError(int errorNumber) const {
    throw FileCreateError("Cannot create file \"" + printable(m_path) + "\". " +
                          systemErrorText(errorNumber));
}

void ReplacingFile::write(std::string_view bytes) {
    if (!m_file.isOpen()) raiseWriteError(EBADF);
    // A large write goes out as it is, without a copy, after whatever is gathered.
    if (bytes.size() >= kWriteChunk / 2) {
        flush();
        writeAll(bytes);
        return;
    }
    if (m_buffer.size() + bytes.size() > kWriteChunk) flush();
    if (m_buffer.capacity() < kWriteChunk) m_buffer.reserve(kWriteChunk);
    m_buffer.append(bytes);
}

void ReplacingFile::flush() {
    writeAll(m_buffer);
    m_buffer.clear();
}

void ReplacingFile::writeAll(std::string_view bytes) {
    if (bytes.empty()) return;
    if (const int error = injectedFault(ReplaceStep::Write, m_path); error != 0) raiseWriteError(error);
    keepReserve(m_path, m_temporary, bytes.size());
    int error = 0;
    if (!writeFully(m_file, bytes, error)) raiseWriteError(error);
}

void ReplacingFile::finish() {
    if (!m_file.isOpen()) raiseWriteError(EBADF);
    flush();
    // On the disk before the rename, as the rename may reach it first.
    if (const int error = injectedFault(ReplaceStep::Sync, m_path); error != 0) raiseWriteError(error);
    if (!m_file.syncData()) raiseWriteError(errno);
    const int injected = injectedFault(ReplaceStep::Close, m_path);
    if (!m_file.close()) raiseWriteError(errno);
    if (injected != 0) raiseWriteError(injected);
}

void ReplacingFile::closeWritten() {
    flush();
    // A batch keeps many closed files waiting: none of them keeps its buffer.
    m_buffer = std::string();
    m_file.startFlush();
    const int injected = injectedFault(ReplaceStep::Close, m_path);
    if (!m_file.close()) raiseWriteError(errno);
    if (injected != 0) raiseWriteError(injected);
}

void ReplacingFile::syncClosed(bool dataOnly) {
    if (const int error = injectedFault(ReplaceStep::Sync, m_path); error != 0) raiseWriteError(error);
    if (!(dataOnly ? os::writeOutFile(m_temporary) : os::syncFile(m_temporary))) raiseWriteError(errno);
}

std::unique_ptr<ReplacingFile> ReplacingFile::takeOver(ReplacingFile& from) {
    std::unique_ptr<ReplacingFile> file(new ReplacingFile());
    file->m_path = from.m_path;
    file->m_target = from.m_target;
    file->m_temporary = std::exchange(from.m_temporary, {});
    file->m_file = std::move(from.m_file);
    file->m_inUse = std::move(from.m_inUse);
    file->m_targetExisted = from.m_targetExisted;
    file->m_signalSlot = std::exchange(from.m_signalSlot, -1);
    return file;
}

void ReplacingFile::commit() {
    if (m_file.isOpen()) finish();
    if (m_temporary.empty()) raiseWriteError(EBADF);
    int error = injectedFault(ReplaceStep::Rename, m_path);
    if (error == 0 && !os::replaceFile(m_temporary, m_target)) error = errno;
    if (error != 0) {
        discard();
        raiseCreateError(error);
    }
    m_temporary.clear();
    m_inUse = os::File();
    os::forgetOnTermination(std::exchange(m_signalSlot, -1));
}

void ReplacingFile::discard() {
    // Closed first: Windows removes no file that is still open.
    m_file = os::File();
    if (!m_temporary.empty()) os::removeFile(std::exchange(m_temporary, {}));
    m_inUse = os::File();
    os::forgetOnTermination(std::exchange(m_signalSlot, -1));
}

bool ReplacingFile::sameTargetAs(const ReplacingFile& other) const {
    return fileKeyOf(m_target) == fileKeyOf(other.m_target);
}

// One pair's commit: its lock, the old first target kept aside and the commit record, then the renames.
class PairCommit {
public:
    PairCommit(ReplacingFile& first, ReplacingFile& second)
        : m_first(first), m_second(second), m_folder(directoryWithSeparator(first.m_target)),
          m_lock(pairLockPath(first.m_target)) {}

    // Takes the pair's lock (false at once when another run holds it and wait is false), completes or
    // undoes what an ended run left of the pair, keeps the old first target aside and writes the commit
    // record, not yet flushed.
    bool prepare(bool wait) {
        // The record names both files in one folder; a pair split over two folders goes without one.
        const bool recorded = m_folder == directoryWithSeparator(m_second.m_target);
        bool busy = false;
        const bool locked = m_lock.take([&](os::File& file) {
            if (wait) return waitForLock(file, m_first, m_second);
            if (file.tryLock()) return true;
            busy = errno == EWOULDBLOCK || errno == EAGAIN;
            return false;
        });
        if (busy) return false;
        // A record that no live run holds the lock for is one an ended run left.
        const std::string recordPath = recordPathOf(m_folder, fileNameOf(m_first.m_target));
        os::FileStatus status;
        if (locked && recorded && os::statusOf(recordPath, status)) repairCommit(m_folder, recordPath);
        if (os::statusOf(m_first.m_target, status)) m_keptAside.emplace(m_first);
        if (recorded) m_record.emplace(m_folder, m_first, m_second, m_keptAside ? m_keptAside->name() : "");
        return true;
    }

    // Both files and the record on the disk, as they must be before the first rename; with dataOnly,
    // the file system's records of them wait for one flush of the whole file system.
    void flush(bool dataOnly) {
        m_first.syncClosed(dataOnly);
        m_second.syncClosed(dataOnly);
        if (m_record) m_record->flush(dataOnly);
    }

    // The folders whose names the renames change.
    std::vector<std::string> folders() const {
        std::vector<std::string> folders{m_folder};
        if (const std::string second(directoryWithSeparator(m_second.m_target)); second != m_folder)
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
            throw FileCreateError(std::string(error.what()) + ". The earlier \"" + printable(m_first.m_path) +
                                  "\" is kept as \"" + printable(aside) + "\"");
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
    static void commitAll(std::vector<Waiting>& pairs);

private:
    using Round = std::vector<std::pair<Waiting*, std::unique_ptr<PairCommit>>>;
    static void fail(Waiting& pair, std::unique_ptr<PairCommit>& commit);
    static Round prepareRound(std::vector<Waiting>& pairs, std::size_t& next);
    static std::vector<std::string> flushRound(Round& round, bool together);
    static void syncFolders(Round& round, const std::vector<std::string>& folders, bool together);
    static void renameRound(Round& round);

    ReplacingFile& m_first;
    ReplacingFile& m_second;
    std::string m_folder;
    PairLock m_lock;
    std::optional<KeptAside> m_keptAside;
    std::optional<RecordFile> m_record;
};

namespace {

// The pairs that a batch committing together keeps waiting, and how many it was given.
struct WaitingPairs {
    std::vector<PairCommit::Waiting> pairs;
    std::size_t given = 0;
};
std::optional<WaitingPairs> g_waitingPairs;

// True where the system can write files out and then flush their whole file system at once.
bool flushesTogether() {
    static const bool can = !os::writeOutFile("") && errno != ENOSYS;
    return can;
}

} // namespace

void PairCommit::fail(Waiting& pair, std::unique_ptr<PairCommit>& commit) {
    pair.error = std::current_exception();
    commit.reset();
    pair.first->discard();
    pair.second->discard();
}

// The pairs from next on whose locks are free, the first waited for if need be: a run that waited while
// it held other pairs could wait for a run that waits for one of those.
PairCommit::Round PairCommit::prepareRound(std::vector<Waiting>& pairs, std::size_t& next) {
    Round round;
    for (; next < pairs.size(); ++next) {
        Waiting& pair = pairs[next];
        auto commit = std::make_unique<PairCommit>(*pair.first, *pair.second);
        try {
            if (!commit->prepare(round.empty())) break;
        } catch (...) {
            fail(pair, commit);
            continue;
        }
        round.emplace_back(&pair, std::move(commit));
    }
    return round;
}

// Flushes every file and record of the round; returns the folders they are in.
std::vector<std::string> PairCommit::flushRound(Round& round, bool together) {
    std::vector<std::string> folders;
    for (auto& [pair, commit] : round) {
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

void PairCommit::renameRound(Round& round) {
    for (auto& [pair, commit] : round) {
        if (!commit) continue;
        try {
            commit->rename();
        } catch (...) {
            pair->error = std::current_exception();
        }
        commit.reset();
    }
}

// Every file and record of the pairs reaches the disk before the first rename, and the folders once after
// the last; a pair that fails leaves both its targets as they were and the others go on.
void PairCommit::commitAll(std::vector<Waiting>& pairs) {
    // From the first lock to the last rename, another run's pair waits, and so do the signals that end a
    // run: a waiting pair's temporary files go with such a signal, a pair being renamed does not.
    const os::TerminationDeferred deferred;
    for (std::size_t next = 0; next < pairs.size();) {
        Round round = prepareRound(pairs, next);
        // Flushing each file on its own makes the disk empty its cache for each; several pairs wait for it
        // once, with everything else written to their file system (Linux).
        const bool together = round.size() > 1 && flushesTogether();
        const std::vector<std::string> folders = flushRound(round, together);
        syncFolders(round, folders, together);
        renameRound(round);
        // A failure here loses no file: the renames are done, only maybe not yet on the disk.
        for (const std::string& folder : folders)
            os::syncFolder(folder);
    }
}

void commitPair(ReplacingFile& first, ReplacingFile& second) {
    try {
        if (first.m_file.isOpen()) first.closeWritten();
        if (second.m_file.isOpen()) second.closeWritten();
        // Renaming both over one file would leave only the second.
        if (first.sameTargetAs(second))
            throw FileCreateError("Cannot create file \"" + printable(second.m_path) +
                                  "\". It is the file \"" + printable(first.m_path) + "\"");
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }
    PairCommit::Waiting pair{ReplacingFile::takeOver(first), ReplacingFile::takeOver(second), 0, nullptr};
    if (g_waitingPairs) {
        pair.number = g_waitingPairs->given++;
        g_waitingPairs->pairs.push_back(std::move(pair));
        return;
    }
    std::vector<PairCommit::Waiting> pairs;
    pairs.push_back(std::move(pair));
    PairCommit::commitAll(pairs);
    if (pairs.front().error) std::rethrow_exception(pairs.front().error);
}

BatchOfFiles::BatchOfFiles(Commits commits) : m_nested(g_batchListings.has_value()) {
    if (m_nested) return;
    g_batchListings.emplace();
    m_together = commits == Commits::Together;
    if (m_together) g_waitingPairs.emplace();
}

BatchOfFiles::~BatchOfFiles() {
    if (m_nested) return;
    g_waitingPairs.reset();
    g_batchListings.reset();
}

std::size_t BatchOfFiles::pairsGiven() const {
    return m_together ? g_waitingPairs->given : 0;
}

std::size_t BatchOfFiles::pairsWaiting() const {
    return m_together ? g_waitingPairs->pairs.size() : 0;
}

void BatchOfFiles::drop(std::size_t pair) {
    if (!m_together) return;
    std::erase_if(g_waitingPairs->pairs,
                  [pair](const PairCommit::Waiting& waiting) { return waiting.number == pair; });
}

void BatchOfFiles::commitWaiting(
    const std::function<void(std::size_t pair, const std::string& error)>& done) {
    if (!m_together) return;
    std::vector<PairCommit::Waiting> pairs = std::exchange(g_waitingPairs->pairs, {});
    PairCommit::commitAll(pairs);
    for (const PairCommit::Waiting& pair : pairs) {
        std::string error;
        if (pair.error) {
            try {
                std::rethrow_exception(pair.error);
            } catch (const std::bad_alloc&) {
                error = "Out of memory";
            } catch (const std::exception& failure) {
                error = failure.what();
            }
        }
        done(pair.number, error);
    }
}

} // namespace platform
