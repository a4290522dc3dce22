#include "KeptAside.h"

#include "Exceptions.h"
#include "HiddenFiles.h"
#include "ReplaceFaults.h"
#include "TextEncoding.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

} // namespace

KeptAside::KeptAside(const ReplacingFile& file) : m_target(file.target()), m_shown(file.path()) {
    if (linkAside(file.path())) return;
    // A copy cut short is removed here: a constructor that raises runs no destructor.
    try {
        copyAside(file);
    } catch (...) {
        if (const std::string left = release(); !left.empty()) hidden::tell(left);
        throw;
    }
}

std::string KeptAside::release() {
    if (m_name.empty()) return {};
    const std::string name = std::exchange(m_name, {});
    int error = detail::injectedFault(ReplaceStep::Unkeep, m_shown);
    if (error == 0 && !os::removeFile(name) && errno != ENOENT) error = errno;
    m_inUse = os::File();
    if (error == 0) return {};
    return "the hidden file \"" + printable(name) + "\", which kept the earlier \"" + printable(m_shown) +
           "\" aside, could not be removed (" + os::errorText(error) + ")";
}

bool KeptAside::restore() {
    const bool restored = os::replaceFile(m_name, m_target);
    m_name.clear();
    m_inUse = os::File();
    return restored;
}

void KeptAside::flush(bool dataOnly) {
    if (m_copied && !(dataOnly ? os::writeOutFile(m_name) : os::syncFile(m_name)))
        hidden::raiseWriteError(errno);
}

// A second hard link costs nothing, where the file system has them.
bool KeptAside::linkAside(const std::string& path) {
    if (detail::injectedFault(ReplaceStep::KeepAside, path) != 0) return false;
    os::FileStatus old;
    if (!os::statusOf(m_target, old)) return false;
    for (int attempt = 0; attempt < hidden::kNameAttempts; ++attempt) {
        m_name = hidden::temporaryNameBeside(m_target);
        if (!os::hardLink(m_target, m_name)) {
            if (errno == EEXIST) continue;
            break;
        }
        if (hidden::holdAsOurs(m_name, old, m_inUse)) {
            os::statusOf(m_name, m_status);
            return true;
        }
        // A reader's lock on the old file (flock -s) is on the link too, which then cannot be held in
        // use: a copy of its own can.
        const bool stillOurs = hidden::removeIfStill(m_name, old.identity);
        if (!stillOurs && hidden::takenByAnother()) continue;
        break;
    }
    m_name.clear();
    return false;
}

// Written a chunk at a time, counted against the disk's reserve, and flushed with the pair.
void KeptAside::copyAside(const ReplacingFile& file) {
    const auto cannotCreate = [&file](int error) {
        throw FileCreateError("Cannot create file \"" + printable(file.path()) + "\". " +
                              os::errorText(error));
    };
    os::FileStatus info;
    os::File old = os::File::openForReading(m_target, info);
    if (!old.isOpen()) cannotCreate(errno);
    hidden::keepReserve(file.path(), m_target, info.size);
    std::string name;
    std::vector<std::string> lost;
    os::File aside = hidden::createHiddenFile(m_target, &info, name, m_inUse, lost);
    if (!aside.isOpen()) cannotCreate(errno);
    m_name = name;
    m_copied = true;
    std::string chunk(kCopyChunk, '\0');
    int error = 0;
    for (;;) {
        const std::int64_t got = old.read(chunk.data(), chunk.size());
        if (got < 0) error = errno;
        if (got <= 0) break;
        if (!hidden::writeFully(aside, std::string_view(chunk.data(), static_cast<std::size_t>(got)), error))
            break;
    }
    if (error == 0) aside.startFlush();
    if (!aside.close() && error == 0) error = errno;
    if (error != 0) hidden::raiseWriteError(error);
    os::statusOf(m_name, m_status);
}

} // namespace platform
