#pragma once

#include "platform/System.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Closes files on a thread of its own, so that freeing the blocks of a replaced file (a few hundred
// microseconds on ext4 mounted with discard) does not hold up the renames after it. Started with the
// first file; the destructor closes what is left and waits for it.
class ClosingBehind {
public:
    ClosingBehind() = default;
    ~ClosingBehind();
    ClosingBehind(const ClosingBehind&) = delete;
    ClosingBehind& operator=(const ClosingBehind&) = delete;

    void close(os::File file);

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::vector<os::File> m_files;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once everything above is set
};

} // namespace platform
