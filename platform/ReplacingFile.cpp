#include "ReplacingFile.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "FileWriting.h"
#include "System.h"
#include "TextEncoding.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

namespace platform {
namespace {

using detail::raiseWriteError;
using detail::writeFully;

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

// A fresh hidden name beside the target: ".<name>.<six random characters>". The name is cut short so
// that the hidden name fits wherever the target's name fits.
std::string hiddenNameBeside(const std::string& target) {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ os::processId() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string name(directoryWithSeparator(target));
    name += '.';
    name += fileNameOf(target).substr(0, 100);
    name += '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % kLetters.size()];
    return name;
}

// Creates a hidden file beside the target that no other file had, with the target's permissions and
// owner when the target exists, else with those a new file gets. A file that is not open has errno set.
os::File createHiddenFile(const std::string& target, const os::FileStatus* existing, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = hiddenNameBeside(target);
        os::File file = os::File::openForWriting(name, os::File::Creation::New);
        if (!file.isOpen() && errno == EEXIST) continue;
        if (file.isOpen() && existing) file.takeModeAndOwner(*existing);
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
        return restored;
    }
    const std::string& name() const { return m_name; }

private:
    // A second hard link costs nothing, where the file system has them.
    bool linkAside(const std::string& path) {
        if (injectedFault(ReplaceStep::KeepAside, path) != 0) return false;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            m_name = hiddenNameBeside(m_target);
            if (os::hardLink(m_target, m_name)) return true;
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
        os::File aside = createHiddenFile(m_target, known ? &info : nullptr, name);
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
};

} // namespace

std::string replacedFile(const std::string& path) {
    std::string target;
    os::FileStatus info;
    bool exists = false;
    return os::followLinks(path, target, info, exists) == 0 ? target : path;
}

void setReplaceFaultHook(ReplaceFaultHook hook) {
    faultHook() = std::move(hook);
}

ReplacingFile::ReplacingFile(const std::string& path) : m_path(path) {
    // The system would cut a path at its first NUL and replace another file than the one named.
    if (path.find('\0') != std::string::npos) raiseCreateError(EINVAL);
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
    m_file = createHiddenFile(m_target, m_targetExisted ? &info : nullptr, m_temporary);
    if (!m_file.isOpen()) {
        const int error = errno;
        m_temporary.clear();
        raiseCreateError(error);
    }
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
    m_buffer.write(bytes, [this](std::string_view chunk) { writeAll(chunk); });
}

void ReplacingFile::flush() {
    m_buffer.flush([this](std::string_view chunk) { writeAll(chunk); });
}

void ReplacingFile::writeAll(std::string_view bytes) {
    if (bytes.empty()) return;
    if (const int error = injectedFault(ReplaceStep::Write, m_path); error != 0) raiseWriteError(error);
    int error = 0;
    if (!writeFully(m_file, bytes, error)) raiseWriteError(error);
}

void ReplacingFile::finish() {
    if (!m_file.isOpen()) raiseWriteError(EBADF);
    flush();
    const int injected = injectedFault(ReplaceStep::Close, m_path);
    if (!m_file.close()) raiseWriteError(errno);
    if (injected != 0) raiseWriteError(injected);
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
}

void ReplacingFile::discard() {
    // Closed first: Windows removes no file that is still open.
    m_file = os::File();
    if (!m_temporary.empty()) os::removeFile(std::exchange(m_temporary, {}));
}

bool ReplacingFile::sameTargetAs(const ReplacingFile& other) const {
    os::FileStatus a;
    os::FileStatus b;
    const bool aExists = os::statusOf(m_target, a);
    const bool bExists = os::statusOf(other.m_target, b);
    if (aExists && bExists) return a.identity == b.identity;
    return aExists == bExists && os::comparablePath(m_target) == os::comparablePath(other.m_target);
}

void commitPair(ReplacingFile& first, ReplacingFile& second) {
    try {
        if (first.m_file.isOpen()) first.finish();
        if (second.m_file.isOpen()) second.finish();
        // Renaming both over one file would leave only the second.
        if (first.sameTargetAs(second))
            throw FileCreateError("Cannot create file \"" + printable(second.m_path) +
                                  "\". It is the file \"" + printable(first.m_path) + "\"");
    } catch (...) {
        first.discard();
        second.discard();
        throw;
    }

    os::FileStatus info;
    const bool firstExists = os::statusOf(first.m_target, info);
    std::optional<KeptAside> keptAside;
    try {
        if (firstExists) keptAside.emplace(first);
        first.commit();
    } catch (...) {
        second.discard();
        throw;
    }
    // On a failure of the second, the first target goes back to what it was: its old content, or no
    // file. Returns the hidden name the old content stays under when even that fails.
    const auto putFirstBack = [&]() -> std::string {
        if (!keptAside) {
            os::removeFile(first.m_target);
            return {};
        }
        std::string aside = keptAside->name();
        return keptAside->restore() ? std::string{} : aside;
    };
    try {
        second.commit();
    } catch (const Exception& error) {
        const std::string aside = putFirstBack();
        if (aside.empty()) throw;
        throw FileCreateError(std::string(error.what()) + ". The earlier \"" + printable(first.m_path) +
                              "\" is kept as \"" + printable(aside) + "\"");
    } catch (...) {
        putFirstBack();
        throw;
    }
}

} // namespace platform
