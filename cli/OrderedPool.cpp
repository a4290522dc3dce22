#include "OrderedPool.h"

#include <algorithm>
#include <utility>

namespace cli {

OrderedPool::OrderedPool(std::size_t count, unsigned threads, std::size_t window,
                         std::function<void(std::size_t)> work)
    : m_count(count), m_window(std::max<std::size_t>(window, 1)), m_work(std::move(work)),
      m_ended(m_window, 0), m_raised(m_window) {
    const std::size_t started = std::min<std::size_t>({threads, count, m_window});
    m_threads.reserve(started);
    for (std::size_t k = 0; k < started; ++k)
        m_threads.emplace_back([this] { serve(); });
}

OrderedPool::~OrderedPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_placeFreed.notify_all();
    m_threads.clear();
}

void OrderedPool::serve() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_placeFreed.wait(lock,
                          [this] { return m_stopping || m_next >= m_count || m_next < m_freed + m_window; });
        if (m_stopping || m_next >= m_count) return;
        const std::size_t index = m_next++;
        lock.unlock();
        std::exception_ptr raised;
        try {
            m_work(index);
        } catch (...) {
            raised = std::current_exception();
        }
        lock.lock();
        m_ended[index % m_window] = 1;
        m_raised[index % m_window] = std::move(raised);
        m_workEnded.notify_all();
    }
}

void OrderedPool::waitFor(std::size_t index) {
    std::unique_lock lock(m_mutex);
    m_workEnded.wait(lock, [&] { return m_ended[index % m_window] != 0; });
    if (std::exception_ptr raised = std::exchange(m_raised[index % m_window], nullptr))
        std::rethrow_exception(raised);
}

void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    if (threads < 2 || count < 2) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    OrderedPool pool(count, threads, count, work);
    for (std::size_t i = 0; i < count; ++i) {
        pool.waitFor(i);
        pool.done(i);
    }
}

void OrderedPool::done(std::size_t index) {
    {
        const std::lock_guard lock(m_mutex);
        m_ended[index % m_window] = 0;
        m_freed = index + 1;
    }
    m_placeFreed.notify_all();
}

} // namespace cli
