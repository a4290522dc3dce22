#include "ReplacingFile.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "HiddenFiles.h"
#include "System.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

using detail::injectedFault;
using hidden::keepReserve;
using hidden::raiseWriteError;
using hidden::writeFully;

constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

} // namespace

ReplacingFile::ReplacingFile(const std::string& path, BatchOfFiles* batch) : m_path(path) {
    // A path holding a NUL, which the system would cut short, is refused here by the seam (EINVAL).
    os::FileStatus info;
    if (const int error = os::followLinks(path, m_target, info, m_targetExisted); error != 0)
        raiseLinkError(error);
    const std::string folder(os::folderWithSeparator(m_target));
    if (m_targetExisted) {
        if (info.kind == os::FileKind::Directory) raiseCreateError(EISDIR);
        // A pipe or a device cannot be replaced by renaming, and writing into it is no replacement.
        if (info.kind != os::FileKind::Regular)
            throw FileCreateError("Cannot create file \"" + printable(path) + "\". It is not a regular file");
        // A file its owner made read-only stays as it is, as it would if it were written in place.
        if (!os::mayWrite(m_target)) raiseCreateError(errno);
        // Another's file in a sticky folder could be linked aside but neither replaced nor unlinked again.
        if (!os::mayReplaceIn(folder, info)) raiseCreateError(errno);
    }
    if (const int error = injectedFault(ReplaceStep::Create, m_path); error != 0) raiseCreateError(error);
    // Its hidden file could be made but never renamed or removed again.
    if (os::isAppendOnly(folder))
        throw FileCreateError("Cannot create file \"" + printable(path) +
                              "\". Its folder is append-only (chattr +a): files can be added to it but not "
                              "replaced, so nothing was written");
    if (m_targetExisted) m_planned = info;
    hidden::tidyBeside(m_target, batch ? &batch->listings() : nullptr);
    keepReserve(m_path, m_target, 0);
    std::vector<std::string> lost;
    m_file =
        hidden::createHiddenFile(m_target, m_targetExisted ? &info : nullptr, m_temporary, m_inUse, lost);
    if (!m_file.isOpen()) {
        const int error = errno;
        m_temporary.clear();
        raiseCreateError(error);
    }
    m_signalSlot = os::removeOnTermination(m_temporary);
    if (!lost.empty()) {
        std::string kept = "the new \"" + printable(m_path) + "\" could not keep ";
        for (std::size_t i = 0; i < lost.size(); ++i)
            kept += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
        kept += " of the file it replaces";
        if (batch)
            batch->tell(kept);
        else
            hidden::tell(kept);
    }
}

void ReplacingFile::recheckWith(std::function<std::string(const std::string& target)> check) {
    m_check = std::move(check);
}

std::optional<os::FileIdentity> ReplacingFile::recheck() const {
    std::string target;
    os::FileStatus now;
    bool exists = false;
    if (const int error = os::followLinks(m_path, target, now, exists); error != 0) raiseLinkError(error);
    const auto refuse = [this](const std::string& why) {
        throw FileCreateError("Cannot create file \"" + printable(m_path) + "\". " + why);
    };
    if (target != m_target)
        refuse(
            "It led to another file while this run waited for its turn, so nothing was written: run again");
    if (exists && now.kind != os::FileKind::Regular) refuse("It is not a regular file");
    const bool unchanged = exists == m_targetExisted &&
                           (!exists || (now.identity == m_planned.identity && now.size == m_planned.size &&
                                        now.modified == m_planned.modified));
    if (exists && (!unchanged || now.owner != m_planned.owner) &&
        !os::mayReplaceIn(std::string(os::folderWithSeparator(m_target)), now))
        raiseCreateError(errno);
    if (exists && !unchanged && m_check)
        if (const std::string why = m_check(m_target); !why.empty()) refuse(why);
    if (!exists) return std::nullopt;
    return now.identity;
}

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::raiseLinkError(int errorNumber) const {
    // A link the system would not follow for this process is told as one.
    if (errorNumber == EACCES)
        if (const std::string planted = plantedLinkError(m_path); !planted.empty())
            throw FileCreateError(planted);
    raiseCreateError(errorNumber);
}

void ReplacingFile::raiseCreateError(int errorNumber) const {
    throw FileCreateError("Cannot create file \"" + printable(m_path) + "\". " + os::errorText(errorNumber),
                          errorNumber);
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
    file->m_planned = from.m_planned;
    file->m_check = std::move(from.m_check);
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
    // What both found as they were made tells them apart without asking the system again, but for two
    // files not made yet of one name, which may be in one folder spelt two ways.
    if (m_targetExisted != other.m_targetExisted) return false;
    if (m_targetExisted) return m_planned.identity == other.m_planned.identity;
    if (os::comparableName(fileName(m_target)) != os::comparableName(fileName(other.m_target))) return false;
    return fileKeyOf(m_target) == fileKeyOf(other.m_target);
}

} // namespace platform
