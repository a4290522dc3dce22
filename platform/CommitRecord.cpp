#include "CommitRecord.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "HiddenFiles.h"
#include "ReplaceFaults.h"
#include "TextEncoding.h"

#include <cerrno>
#include <vector>

namespace platform::record {
namespace {

constexpr std::string_view kMark = "cloudcover commit 2";
constexpr std::string_view kEnd = "end";

bool number(std::string_view digits, std::uint64_t& value) {
    value = 0;
    if (digits.empty() || digits.size() > 20) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

std::string textOf(const Vouched& vouched) {
    if (!vouched.present) return "-";
    return std::to_string(vouched.identity.volume) + ":" + std::to_string(vouched.identity.file) + ":" +
           std::to_string(vouched.size) + ":" + std::to_string(vouched.modified);
}

bool readVouched(std::string_view text, Vouched& vouched) {
    vouched = {};
    if (text == "-") return true;
    std::uint64_t parts[4] = {};
    for (std::uint64_t& part : parts) {
        const std::size_t colon = text.find(':');
        if (!number(text.substr(0, colon), part)) return false;
        text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
        if (colon == std::string_view::npos && &part != &parts[3]) return false;
    }
    vouched = {true, {parts[0], parts[1]}, parts[2], static_cast<std::int64_t>(parts[3])};
    return true;
}

// A record cut short by a kill while it was written: its run had not renamed anything yet.
bool isPartial(std::string_view content) {
    const std::string_view start = content.substr(0, std::min(content.size(), kMark.size()));
    return kMark.starts_with(start) && !content.ends_with(std::string("\0", 1) + std::string(kEnd));
}

const std::string kFix = "remove it if no run of cloudcover is writing there, then run again";

[[noreturn]] void blocked(const std::string& shown, const std::string& path, const std::string& why,
                          const std::string& fix = kFix) {
    throw FileCreateError(hidden::blockedMessage(shown, path, why, fix));
}

// Reads the record at path when there is one that may be used; raises when something unusable is there.
bool readFound(const std::string& path, const std::string& shown, std::uint32_t owner, std::string& content,
               os::FileIdentity& identity) {
    os::File file;
    os::FileStatus status;
    std::string why;
    switch (hidden::openFound(path, owner, kRecordLimit, file, status, why)) {
    case hidden::Found::Absent:
        return false;
    case hidden::Found::Refused:
        blocked(shown, path, why);
    case hidden::Found::Usable:
        break;
    }
    identity = status.identity;
    content.assign(kRecordLimit + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const std::int64_t read = file.read(content.data() + got, content.size() - got);
        if (read < 0) blocked(shown, path, "cannot be read (" + os::errorText(errno) + ")");
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    // It may have grown since it was looked at.
    if (got > kRecordLimit) blocked(shown, path, "is larger than any of ours");
    content.resize(got);
    return true;
}

// The hidden file beside the pair that is the one vouched for; empty when there is none.
std::string findVouched(const std::vector<std::string>& candidates, const Vouched& vouched,
                        std::uint32_t owner) {
    if (!vouched.present) return {};
    for (const std::string& path : candidates) {
        const os::File file = os::File::openPlanted(path);
        os::FileStatus status;
        if (file.isOpen() && file.status(status) && hidden::distrust(status, owner, UINT64_MAX).empty() &&
            vouched.matches(status))
            return path;
    }
    return {};
}

bool holds(const std::string& path, const Vouched& vouched) {
    os::FileStatus status;
    return vouched.present && os::statusOf(path, status) && vouched.matches(status);
}

bool renamed(const std::string& from, const std::string& to) {
    if (const int error = detail::injectedFault(ReplaceStep::Rename, to); error != 0) {
        errno = error;
        return false;
    }
    return os::replaceFile(from, to);
}

// ""first" and "second"", built by appending (GCC 12 sees a false overlap in "\"" + a + ...).
std::string pairText(const std::string& first, const std::string& second) {
    std::string text = "\"";
    text += printable(first);
    text += "\" and \"";
    text += printable(second);
    text += '"';
    return text;
}

// One repair of one record: the pair's two targets in the roles the record gives them.
class Repair {
public:
    Repair(const PairEntry& record, std::string first, std::string second, std::string shown,
           std::string recordPath)
        : m_record(record), m_first(std::move(first)), m_second(std::move(second)), m_shown(std::move(shown)),
          m_recordPath(std::move(recordPath)), m_pair(pairText(m_first, m_second)),
          m_owner(hidden::ownerOfOutput(m_first)) {
        const std::string folder(os::folderWithSeparator(m_first));
        for (const std::string& target : {m_first, m_second})
            for (const std::string& name : hidden::namesIn(folder, hidden::prefixOf(target), nullptr))
                if (name.ends_with(".tmp")) m_candidates.push_back(folder + name);
    }

    // Returns what was done, as the line to tell; raises when it cannot be done.
    std::string run() {
        const bool firstNew = holds(m_first, m_record.firstNew);
        const bool secondNew = holds(m_second, m_record.secondNew);
        const std::string aside = findVouched(m_candidates, m_record.aside, m_owner);
        if (firstNew && secondNew) {
            // Killed only after both renames: nothing but the tidying is left.
            removeHidden(aside);
            return {};
        }
        const std::string completed =
            "completed the replacement of " + m_pair + " that a run ended between its two renames";
        const std::string undone =
            "undid the replacement of " + m_pair + " that a run ended part-way: both keep what they held";
        if (firstNew || secondNew) {
            const std::string temporary =
                findVouched(m_candidates, firstNew ? m_record.secondNew : m_record.firstNew, m_owner);
            if (temporary.empty() && !firstNew) unproven();
            if (!temporary.empty() && renamed(temporary, firstNew ? m_second : m_first)) {
                removeHidden(aside);
                return completed;
            }
            // Only the first can go back, to its old content kept aside. A first that had none stays:
            // removing it would lose the only copy of that output, and a later run may yet complete it.
            const int error = temporary.empty() ? ENOENT : errno;
            if (!firstNew || !m_record.aside.present) cannot("it can be neither completed nor undone", error);
            if (aside.empty()) unproven();
            if (!renamed(aside, m_first)) cannot("it can be neither completed nor undone", errno);
            removeHidden(temporary);
            return undone;
        }
        // Killed before its first rename: both new files are still hidden, and both targets as they were.
        const std::string firstTemporary = findVouched(m_candidates, m_record.firstNew, m_owner);
        const std::string secondTemporary = findVouched(m_candidates, m_record.secondNew, m_owner);
        if (firstTemporary.empty() || secondTemporary.empty()) unproven();
        removeHidden(firstTemporary);
        removeHidden(secondTemporary);
        removeHidden(aside);
        return undone;
    }

private:
    void removeHidden(const std::string& path) {
        if (!path.empty() && !os::removeFile(path)) cannot("its hidden files cannot be removed", errno);
    }

    [[noreturn]] void cannot(const std::string& what, int error) const {
        throw FileCreateError("Cannot create file \"" + printable(m_shown) +
                              "\". A run ended part-way through "
                              "replacing " +
                              m_pair + ", and " + what + " (" + os::errorText(error) +
                              "), so nothing was written: look at both files, remove \"" +
                              printable(hidden::recordPathOf(m_first)) + "\" and \"" +
                              printable(hidden::recordPathOf(m_second)) +
                              "\" when they are as they should be, then run again");
    }

    [[noreturn]] void unproven() const {
        throw FileCreateError(
            "Cannot create file \"" + printable(m_shown) + "\". A run ended part-way through replacing " +
            m_pair + ", but the files there are not those its record \"" + printable(m_recordPath) +
            "\" vouches for (copied or changed since?), so nothing was changed or written: look at both "
            "files, remove the record when they are as they should be, then run again");
    }

    const PairEntry& m_record;
    std::string m_first;
    std::string m_second;
    std::string m_shown;
    std::string m_recordPath;
    std::string m_pair;
    std::uint32_t m_owner;
    std::vector<std::string> m_candidates;
};

} // namespace

Vouched Vouched::of(const os::FileStatus& status) {
    return {true, status.identity, status.size, status.modified};
}

bool Vouched::matches(const os::FileStatus& status) const {
    return present && status.identity == identity && status.size == size && status.modified == modified;
}

// NUL-separated, as a name may hold any other byte; the end shows that it was written whole. A record of
// one pair reads as those of the version before rounds shared one.
std::string CommitRecord::text() const {
    std::string out(kMark);
    const auto add = [&out](const std::string& field) {
        out += '\0';
        out += field;
    };
    for (const PairEntry& pair : pairs)
        for (const std::string& field :
             {pair.first, pair.second, textOf(pair.firstNew), textOf(pair.secondNew), textOf(pair.aside)})
            add(field);
    add(std::string(kEnd));
    return out;
}

bool CommitRecord::read(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\0', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    constexpr std::size_t kFields = 5;
    if (fields.size() < 2 + kFields || (fields.size() - 2) % kFields != 0 || fields.front() != kMark ||
        fields.back() != kEnd)
        return false;
    pairs.clear();
    for (std::size_t at = 1; at + 1 < fields.size(); at += kFields) {
        PairEntry& pair = pairs.emplace_back();
        pair.first = fields[at];
        pair.second = fields[at + 1];
        if (pair.first.empty() || pair.second.empty() || !readVouched(fields[at + 2], pair.firstNew) ||
            !readVouched(fields[at + 3], pair.secondNew) || !readVouched(fields[at + 4], pair.aside) ||
            !pair.firstNew.present || !pair.secondNew.present)
            return false;
    }
    return true;
}

const PairEntry* CommitRecord::find(std::string_view one, std::string_view other, bool& asGiven) const {
    for (const PairEntry& pair : pairs) {
        asGiven = pair.first == one && pair.second == other;
        if (asGiven || (pair.first == other && pair.second == one)) return &pair;
    }
    return nullptr;
}

RecordFile::RecordFile(const std::string& firstTarget, const std::string& secondTarget,
                       const std::string& shownFirst, const std::shared_ptr<RoundRecord>& round,
                       const PairEntry& own)
    : m_round(round), m_path(hidden::recordPathOf(firstTarget)),
      m_secondPath(hidden::recordPathOf(secondTarget)) {
    if (const int error = detail::injectedFault(ReplaceStep::Record, shownFirst); error != 0)
        hidden::raiseWriteError(error);
    try {
        // Without hard links, each name holds a copy of the pair's own entry.
        if (!linkRound(shownFirst)) writeOwn(m_path, shownFirst, CommitRecord{{own}}.text(), m_identity);
        m_firstMade = true;
        if (os::hardLink(m_path, m_secondPath)) {
            m_secondMade = true;
            m_secondIdentity = m_identity;
            return;
        }
        if (errno == EEXIST || errno == ELOOP) blocked(shownFirst, m_secondPath, "is in the way");
        writeOwn(m_secondPath, shownFirst, m_shared ? m_round->m_text : CommitRecord{{own}}.text(),
                 m_secondIdentity);
        m_secondMade = true;
    } catch (...) {
        remove();
        throw;
    }
}

// The round's file at the first name: made there when no pair of the round has made it yet, else linked.
bool RecordFile::linkRound(const std::string& shownFirst) {
    if (m_round->m_madeAt.empty()) {
        writeOwn(m_path, shownFirst, m_round->m_text, m_identity);
        m_round->m_madeAt = m_path;
        m_round->m_identity = m_identity;
        m_shared = true;
        return true;
    }
    if (!os::hardLink(m_round->m_madeAt, m_path)) {
        if (errno == EEXIST || errno == ELOOP) blocked(shownFirst, m_path, "is in the way");
        return false;
    }
    m_identity = m_round->m_identity;
    m_shared = true;
    return true;
}

void RecordFile::writeOwn(const std::string& path, const std::string& shownFirst, const std::string& text,
                          os::FileIdentity& identity) {
    // Only where nothing is: whatever lies at the name (a link, another record) stays as it is.
    os::File file = os::File::openForWriting(path, os::File::Creation::New, 0600);
    if (!file.isOpen()) {
        if (errno == EEXIST || errno == ELOOP) blocked(shownFirst, path, "is in the way");
        hidden::raiseWriteError(errno);
    }
    os::FileStatus status;
    int error = file.status(status) ? 0 : errno;
    identity = status.identity;
    if (error == 0 && !hidden::writeFully(file, text, error) && error == 0) error = errno;
    if (error == 0) file.startFlush();
    if (!file.close() && error == 0) error = errno;
    if (error == 0) return;
    hidden::removeIfStill(path, identity);
    hidden::raiseWriteError(error);
}

RecordFile::~RecordFile() {
    if (!m_kept) remove();
}

void RecordFile::flush(bool dataOnly) {
    const auto flushed = [dataOnly](const std::string& path) {
        if (!(dataOnly ? os::writeOutFile(path) : os::syncFile(path))) hidden::raiseWriteError(errno);
    };
    // The round's file once, through whichever of its names is still there.
    if (!m_shared || !m_round->m_flushed) flushed(m_path);
    if (m_shared) m_round->m_flushed = true;
    if (m_secondIdentity != m_identity) flushed(m_secondPath);
}

void RecordFile::done(const std::string& shownFirst) {
    m_kept = true;
    // A record that stays is no harm: the next run finds both files in place and removes it.
    if (detail::injectedFault(ReplaceStep::Forget, shownFirst) != 0) return;
    remove();
}

void RecordFile::remove() {
    if (m_secondMade) hidden::removeIfStill(m_secondPath, m_secondIdentity);
    if (m_firstMade) hidden::removeIfStill(m_path, m_identity);
    m_firstMade = m_secondMade = false;
    // A round's file made at this pair's name can no longer be linked from there: a later pair makes it anew.
    if (m_shared && m_round->m_madeAt == m_path) m_round->m_madeAt.clear();
}

namespace {

// What lies at one of the pair's record names.
struct Found {
    std::string path;
    bool present = false;
    std::string content;
    os::FileIdentity identity;
};

// Once the pair is repaired: its record under both names, the other a link to it or, without hard links,
// a copy of it.
void forgetRecord(const Found (&found)[2], const Found& used, const std::string& first,
                  const std::string& second, const std::string& shownFirst) {
    for (const Found& other : found) {
        if (!other.present || (other.identity != used.identity && other.content != used.content)) continue;
        if (!hidden::removeIfStill(other.path, other.identity))
            throw FileCreateError("Cannot create file \"" + printable(shownFirst) +
                                  "\". The replacement of \"" + printable(first) + "\" and \"" +
                                  printable(second) +
                                  "\" that a run ended part-way is repaired, but its record \"" +
                                  printable(other.path) + "\" cannot be removed (" + os::errorText(errno) +
                                  "), so nothing was written: remove it, then run again");
    }
}

} // namespace

void repairPair(const std::string& firstTarget, const std::string& secondTarget,
                const std::string& shownFirst) {
    const std::uint32_t owner = hidden::ownerOfOutput(firstTarget);
    // Both names are judged before anything changes: what may not be used at either stops the run.
    Found found[2];
    found[0].path = hidden::recordPathOf(firstTarget);
    found[1].path = hidden::recordPathOf(secondTarget);
    for (Found& name : found)
        name.present = readFound(name.path, shownFirst, owner, name.content, name.identity);
    for (const Found& name : found) {
        if (!name.present) continue;
        CommitRecord record;
        if (!record.read(name.content)) {
            if (!isPartial(name.content))
                blocked(shownFirst, name.path, "is no commit record of this version");
            hidden::removeIfStill(name.path, name.identity);
            continue;
        }
        bool asGiven = true;
        const PairEntry* entry = record.find(fileName(firstTarget), fileName(secondTarget), asGiven);
        if (!entry) {
            const PairEntry& other = record.pairs.front();
            blocked(shownFirst, name.path,
                    "is the commit record of another pair (\"" + printable(other.first) + "\" and \"" +
                        printable(other.second) + "\")",
                    "replace that pair to repair it, or " + kFix);
        }
        const std::string& first = asGiven ? firstTarget : secondTarget;
        const std::string& second = asGiven ? secondTarget : firstTarget;
        const std::string done = Repair(*entry, first, second, shownFirst, name.path).run();
        forgetRecord(found, name, first, second, shownFirst);
        if (!done.empty()) hidden::tell(done);
        return;
    }
}

} // namespace platform::record
