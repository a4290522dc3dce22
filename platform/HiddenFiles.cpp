#include "HiddenFiles.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "ReplacingFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <utility>

namespace platform::hidden {
namespace {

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

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kRandomLetters = 6;

// The process that made a hidden temporary name beside the target, or 0 when the name is none of ours.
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

std::string_view prefixOfHiddenName(std::string_view name) {
    constexpr std::string_view kMark = ".cloudcover-";
    const std::size_t mark = name.rfind(kMark);
    return name.starts_with('.') && mark != std::string_view::npos ? name.substr(0, mark + kMark.size())
                                                                   : std::string_view{};
}

// Removes one temporary file an ended run left: held in use by us while it is judged and removed, so
// that no live run holds it, and removed only while its name still leads to the file judged.
void removeAbandoned(const std::string& path, std::uint64_t maker, std::uint32_t outputOwner) {
    const os::File held = os::File::holdInUse(path);
    if (!held.isOpen()) {
        // Without such a lock (Windows), by the process id in its name.
        if (errno == ENOSYS) os::removeIfAbandoned(path, maker);
        return;
    }
    os::FileStatus status;
    if (held.status(status) && distrust(status, outputOwner, UINT64_MAX).empty())
        removeIfStill(path, status.identity);
}

CommitRepairNotice& notice() {
    static CommitRepairNotice told;
    return told;
}

} // namespace

void tell(const std::string& line) {
    // Never silently: a program that shows no notice of its own (the window) leaves it on stderr.
    if (notice())
        notice()(line);
    else
        std::cerr << "cloudcover: " << line << std::endl;
}

void raiseWriteError(int errorNumber) {
    throw WriteError("Stream write error: " + os::errorText(errorNumber));
}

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

// The system and other programs need the reserve more than our outputs do. Where the system cannot
// tell, the write goes on and says what it meets.
void keepReserve(const std::string& shownPath, const std::string& path, std::uint64_t size) {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    if (!os::spaceOn(std::string(os::folderWithSeparator(path)), available, total)) return;
    const std::uint64_t reserve = std::min<std::uint64_t>(total / 100, 256'000'000);
    if (available >= reserve && available - reserve >= size) return;
    throw WriteError("Stream write error: Not enough free space for \"" + printable(shownPath) +
                     "\": it would leave less than " + sizeText(reserve) + " of the disk's " +
                     sizeText(total) + " free (" + sizeText(available) + " free now" +
                     (size > 0 ? ", " + sizeText(size) + " more to write" : std::string()) +
                     "); free some space, or write the files elsewhere");
}

// The name is cut short so that the hidden name fits wherever the target's name fits.
std::string prefixOf(const std::string& target) {
    std::string prefix = ".";
    prefix += fileName(target).substr(0, 100);
    prefix += ".cloudcover-";
    return prefix;
}

// ".<name>.cloudcover-<process id>-<six letters>.tmp": the process id tells a later run on a system
// without in-use locks whether the file is still being written.
std::string temporaryNameBeside(const std::string& target) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ os::processId() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(os::folderWithSeparator(target));
    name += prefixOf(target);
    name += std::to_string(os::processId());
    name += '-';
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[random() % kLetters.size()];
    name += kTemporaryEnd;
    return name;
}

std::string lockPathOf(const std::string& firstTarget) {
    return std::string(os::folderWithSeparator(firstTarget)) + prefixOf(firstTarget) + "lock";
}

// Under the name of each of a pair's two files, so that a run writing either finds it without listing
// the folder.
std::string recordPathOf(const std::string& target) {
    return std::string(os::folderWithSeparator(target)) + prefixOf(target) + "commit";
}

std::uint32_t ownerOfOutput(const std::string& target) {
    os::FileStatus status;
    return os::statusOf(target, status) ? status.owner : os::userId();
}

namespace {
// ", atk (1001)": a user is known by name; the number tells apart names that were reused or removed.
std::string ownerNamed(std::uint32_t owner) {
    const std::string name = os::userNameOf(owner);
    return (name.empty() ? std::string(" (") : ", " + name + " (") + std::to_string(owner) + ")";
}
} // namespace

std::string distrust(const os::FileStatus& status, std::uint32_t outputOwner, std::uint64_t maxSize) {
    if (status.kind == os::FileKind::Directory) return "is a folder";
    if (status.kind != os::FileKind::Regular) return "is not a regular file";
    const std::uint32_t me = os::userId();
    if (status.owner != me && !(me == 0 && status.owner == outputOwner))
        return "belongs to another user" + ownerNamed(status.owner);
    if (status.size > maxSize)
        return "is larger than any of ours (" + std::to_string(status.size) + " bytes)";
    return {};
}

Found openFound(const std::string& path, std::uint32_t outputOwner, std::uint64_t maxSize, os::File& file,
                os::FileStatus& status, std::string& why) {
    file = os::File::openPlanted(path);
    if (!file.isOpen()) {
        if (errno == ENOENT) return Found::Absent;
        why = errno == ELOOP ? std::string("is a symbolic link")
                             : "cannot be opened (" + os::errorText(errno) + ")";
        return Found::Refused;
    }
    if (!file.status(status)) {
        why = "cannot be looked at (" + os::errorText(errno) + ")";
        return Found::Refused;
    }
    why = distrust(status, outputOwner, maxSize);
    return why.empty() ? Found::Usable : Found::Refused;
}

std::string blockedMessage(const std::string& shown, const std::string& hiddenPath, const std::string& why,
                           const std::string& fix) {
    return "Cannot create file \"" + printable(shown) + "\". The hidden file \"" + printable(hiddenPath) +
           "\" " + why + ", so nothing was written: " + fix;
}

bool removeIfStill(const std::string& path, const os::FileIdentity& identity) {
    os::FileStatus status;
    {
        // Closed before the removal: Windows removes no file that is still open.
        const os::File file = os::File::openPlanted(path);
        if (!file.isOpen() || !file.status(status)) return false;
    }
    if (status.identity != identity) {
        errno = EEXIST;
        return false;
    }
    return os::removeFile(path);
}

// A file system without locks leaves the file unheld, and nobody can judge it stale there either.
bool holdAsOurs(const std::string& name, const os::FileStatus& made, os::File& inUse) {
    inUse = os::File::holdInUse(name);
    if (!inUse.isOpen()) return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    os::FileStatus named;
    if (os::statusOf(name, named) && named.identity == made.identity) return true;
    inUse = os::File();
    errno = EWOULDBLOCK;
    return false;
}

bool takenByAnother() {
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == ENOENT;
}

os::File createHiddenFile(const std::string& target, const os::FileStatus* existing, std::string& name,
                          os::File& inUse, std::vector<std::string>& lost) {
    // Never wider than the file it replaces, even before its owner and mode are set.
    const std::uint32_t mode = existing ? (existing->mode & 0777) : 0666;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryNameBeside(target);
        os::File file = os::File::openForWriting(name, os::File::Creation::New, mode);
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
        if (existing) lost = file.takeAttributesOf(target, *existing);
        return file;
    }
    errno = EEXIST;
    return os::File();
}

std::vector<std::string> FolderListings::namesIn(const std::string& folder, const std::string& prefix) {
    const std::lock_guard lock(m_mutex);
    auto [listing, fresh] = m_folders.try_emplace(folder);
    if (fresh)
        for (std::string& name : os::folderEntries(folder))
            if (const std::string_view of = prefixOfHiddenName(name); !of.empty())
                listing->second[std::string(of)].push_back(std::move(name));
    const auto names = listing->second.find(prefix);
    return names == listing->second.end() ? std::vector<std::string>{} : names->second;
}

std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix,
                                 FolderListings* listings) {
    if (listings) return listings->namesIn(folder, prefix);
    std::vector<std::string> names = os::folderEntries(folder);
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
    return names;
}

void tidyBeside(const std::string& target, FolderListings* listings) {
    if (os::File::openPlanted(recordPathOf(target)).isOpen() || errno != ENOENT) return;
    const std::string folder(os::folderWithSeparator(target));
    const std::string prefix = prefixOf(target);
    // The owner is looked up only for a name that may be a left file: most folders hold none.
    std::optional<std::uint32_t> owner;
    for (const std::string& name : namesIn(folder, prefix, listings))
        if (const std::uint64_t maker = makerOf(name, prefix); maker != 0) {
            if (!owner) owner = ownerOfOutput(target);
            removeAbandoned(folder + name, maker, *owner);
        }
}

} // namespace platform::hidden

void platform::setCommitRepairNotice(CommitRepairNotice told) {
    hidden::notice() = std::move(told);
}
