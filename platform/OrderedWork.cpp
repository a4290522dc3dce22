#include "OrderedWork.h"

#include <utility>

namespace platform {

OrderedWork::OrderedWork(unsigned threads, std::size_t slots, std::function<void(std::size_t)> work)
    : m_work(std::move(work)), m_done(slots, 1), m_errors(slots) {
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { serve(); });
}

OrderedWork::~OrderedWork() {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_submitted.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void OrderedWork::submit(std::size_t slot) {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_done[slot] = 0;
        m_errors[slot] = nullptr;
        m_queue.push_back(slot);
    }
    m_submitted.notify_one();
}

void OrderedWork::wait(std::size_t slot) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_finished.wait(hold, [&] { return m_done[slot] != 0; });
    if (m_errors[slot]) std::rethrow_exception(std::exchange(m_errors[slot], nullptr));
}

void OrderedWork::serve() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_submitted.wait(hold, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        const std::size_t slot = m_queue.front();
        m_queue.pop_front();
        hold.unlock();
        std::exception_ptr error;
        try {
            m_work(slot);
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        m_errors[slot] = error;
        m_done[slot] = 1;
        m_finished.notify_all();
    }
}

} // namespace platform
