#include "OrderedPool.h"

#include <algorithm>
#include <utility>

namespace cli {

OrderedPool::OrderedPool(std::size_t count, unsigned threads, std::size_t window,
                         std::function<void(std::size_t)> work)
    : m_count(count), m_window(std::max<std::size_t>(window, 1)), m_work(std::move(work)),
      m_indexOf(m_window), m_ring(static_cast<unsigned>(std::min<std::size_t>({threads, count, m_window})),
                                  m_window, [this](std::size_t slot) { m_work(m_indexOf[slot]); }) {
    for (std::size_t index = 0; index < std::min(m_count, m_window); ++index) {
        m_indexOf[index] = index;
        m_ring.submit(index);
    }
}

// The ring's destructor lets the works under way end and waits for them.
OrderedPool::~OrderedPool() = default;

void OrderedPool::waitFor(std::size_t index) {
    m_ring.wait(index % m_window);
}

void OrderedPool::done(std::size_t index) {
    const std::size_t next = index + m_window;
    if (next >= m_count) return;
    m_indexOf[next % m_window] = next;
    m_ring.submit(next % m_window);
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

} // namespace cli
