#include "PairLock.h"

#include "Exceptions.h"
#include "HiddenFiles.h"
#include "ReplacingFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace platform {
namespace {

PairWait& pairWait() {
    static PairWait wait;
    return wait;
}

bool isBusy() {
    return errno == EWOULDBLOCK || errno == EAGAIN;
}

} // namespace

void setPairWait(PairWait wait) {
    pairWait() = std::move(wait);
}

PairLock::PairLock(const std::string& firstTarget, std::string shownFirst, std::string shownSecond)
    : m_path(hidden::lockPathOf(firstTarget)), m_shownFirst(std::move(shownFirst)),
      m_shownSecond(std::move(shownSecond)), m_outputOwner(hidden::ownerOfOutput(firstTarget)) {}

PairLock::~PairLock() {
    if (!m_file.isOpen()) return;
    // Removed while still held, so that a waiter then finds the file gone and tries again.
    hidden::removeIfStill(m_path, m_identity);
    m_file = os::File();
}

PairLock::Outcome PairLock::take(bool wait) {
    constexpr int kAttempts = 100;
    const std::string fix = "remove it if no run of cloudcover is writing there, then run again";
    std::string why = "keeps changing";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        os::File file = os::File::openForLocking(m_path);
        if (!file.isOpen()) {
            why = errno == ELOOP ? std::string("is a symbolic link")
                                 : "cannot be opened (" + os::errorText(errno) + ")";
            if (errno == ELOOP || errno == EACCES || errno == EPERM || errno == ENOTDIR) break;
            // On Windows a removed file that another run still holds cannot be opened for a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        os::FileStatus held;
        if (!file.status(held)) {
            why = "cannot be looked at (" + os::errorText(errno) + ")";
            break;
        }
        if (why = hidden::distrust(held, m_outputOwner, UINT64_MAX); !why.empty()) break;
        why = "keeps changing";
        if (wait ? !waitFor(file) : !file.tryLock()) {
            if (isBusy()) return Outcome::Busy;
            return Outcome::NoLocks;
        }
        // A holder removes the file before it lets go: one no longer at the name is no lock.
        os::FileStatus named;
        const os::File again = os::File::openPlanted(m_path);
        if (again.isOpen() && again.status(named) && held.identity == named.identity) {
            m_file = std::move(file);
            m_identity = held.identity;
            return Outcome::Held;
        }
    }
    throw FileCreateError(
        hidden::blockedMessage(m_shownFirst, m_path, "that lets runs take turns " + why, fix));
}

// False when the file system has no locks; raises when the holder keeps it beyond the limit.
bool PairLock::waitFor(os::File& file) {
    const PairWait& wait = pairWait();
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        if (file.tryLock()) return true;
        if (!isBusy()) return false;
        // Nothing is renamed yet: a signal that ends the program need not wait for the pair.
        os::endIfTerminationWaits();
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!told && waited >= wait.noticeAfter) {
            told = true;
            if (wait.onWaiting) wait.onWaiting(m_shownFirst, m_shownSecond, file.lockHolder());
        }
        if (waited >= wait.limit) {
            const std::uint64_t holder = file.lockHolder();
            const std::string who = holder != 0 ? "Process " + std::to_string(holder) : "Another process";
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
            throw FileCreateError("Cannot create file \"" + printable(m_shownFirst) + "\". " + who +
                                  " kept it and \"" + printable(m_shownSecond) + "\" locked for " +
                                  std::to_string(seconds) +
                                  " s, so nothing was written: try again when that run has finished, or wait "
                                  "longer");
        }
        std::this_thread::sleep_for(pause);
    }
}

} // namespace platform
