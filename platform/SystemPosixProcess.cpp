#include "SystemPosix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// The process: the system's error texts, users, the signals that end a run, libraries loaded at run time,
// memory advice and the console.
namespace platform::os {
namespace {

// What ends a run from outside and can wait for a handler: Ctrl+C, kill, a closed terminal, Ctrl+\\.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The files to remove on those signals. A slot is free (0), being filled (1) or holds a path (2);
// the handler only reads slots that hold one.
constexpr int kTerminationSlots = 160; // a batch's waiting pairs (32, two files each) and more
constexpr std::size_t kPathRoom = 4096;
struct TerminationSlot {
    std::atomic<int> state{0};
    char path[kPathRoom];
};
TerminationSlot g_terminationSlots[kTerminationSlots];
std::atomic<int> g_deferring{0};
std::atomic<int> g_pendingSignal{0};
std::atomic<bool> g_handlerInstalled{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// Async-signal-safe: unlink, signal and raise only.
void removeAndEnd(int signalNumber) {
    for (TerminationSlot& slot : g_terminationSlots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    if (g_deferring.load() > 0)
        g_pendingSignal.store(signalNumber);
    else
        removeAndEnd(signalNumber); // the signal, blocked in here, ends the program on return
    errno = savedErrno;
}

void installTerminationHandler() {
    if (g_handlerInstalled.exchange(true)) return;
    // A file that reaches the size limit (ulimit -f) fails its write with EFBIG, which the run reports
    // and cleans up after, instead of ending the program on the spot with its hidden files left.
    struct sigaction sizeLimit {};
    if (::sigaction(SIGXFSZ, nullptr, &sizeLimit) == 0 && sizeLimit.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);
    for (const int signalNumber : kTerminationSignals) {
        struct sigaction current {};
        // A program that ignores or handles the signal itself keeps it so.
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int blocked : kTerminationSignals)
            sigaddset(&action.sa_mask, blocked);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

std::string errorText(int errorNumber) {
    // strerror_r in its GNU form may return a static string instead of filling the buffer.
    char buffer[256];
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text;
}

std::uint32_t userId() {
    return static_cast<std::uint32_t>(::geteuid());
}

std::string userNameOf(std::uint32_t id) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(static_cast<uid_t>(id), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_name;
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

int removeOnTermination(const std::string& path) {
    if (path.size() >= kPathRoom) return -1;
    installTerminationHandler();
    for (int i = 0; i < kTerminationSlots; ++i) {
        TerminationSlot& slot = g_terminationSlots[i];
        int free = 0;
        if (!slot.state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        return i;
    }
    return -1;
}

void forgetOnTermination(int slot) {
    if (slot >= 0 && slot < kTerminationSlots) g_terminationSlots[slot].state.store(0);
}

TerminationDeferred::TerminationDeferred() {
    g_deferring.fetch_add(1);
}

TerminationDeferred::~TerminationDeferred() {
    if (g_deferring.fetch_sub(1) != 1) return;
    if (const int signalNumber = g_pendingSignal.exchange(0); signalNumber != 0) removeAndEnd(signalNumber);
}

void endIfTerminationWaits() {
    if (const int signalNumber = g_pendingSignal.exchange(0); signalNumber != 0) removeAndEnd(signalNumber);
}

void ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return std::string(folderWithSeparator(path));
}

std::string Library::fileName(std::string_view name) {
    return "lib" + std::string(name) + ".so";
}

bool Library::load(const std::string& path, std::string& error) {
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) return true;
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : path;
    return false;
}

void* Library::symbol(const char* name) const {
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

void adviseLargePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
    if (size < 2 * kLargePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kLargePage - 1);
    // Only advice: where large pages are not to be had, the memory works as before.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool prepareConsole() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform::os
