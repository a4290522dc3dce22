#include "ClosingBehind.h"

#include <system_error>
#include <utility>

namespace platform {

ClosingBehind::~ClosingBehind() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_handed.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void ClosingBehind::close(os::File file) {
    if (!file.isOpen()) return;
    {
        const std::lock_guard lock(m_mutex);
        m_files.push_back(std::move(file));
        // Without a thread (none could be started) the file is closed here, as it would have been.
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                m_files.clear();
                return;
            }
        }
    }
    m_handed.notify_one();
}

void ClosingBehind::serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_handed.wait(lock, [this] { return m_stopping || !m_files.empty(); });
        std::vector<os::File> files = std::exchange(m_files, {});
        if (files.empty() && m_stopping) return;
        lock.unlock();
        files.clear();
        lock.lock();
    }
}

} // namespace platform
