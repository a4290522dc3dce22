#include "WriteBehind.h"

#include <utility>

namespace conversion::detail {

WriteBehind::WriteBehind() : m_thread([this] { serve(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_busy; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void WriteBehind::run(std::function<void()> job) {
    wait();
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_job = std::move(job);
        m_busy = true;
    }
    m_changed.notify_all();
}

void WriteBehind::wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_busy; });
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

void WriteBehind::serve() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_stopping || m_busy; });
        if (m_stopping) return;
        std::function<void()> job = std::move(m_job);
        hold.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        m_error = error;
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace conversion::detail
