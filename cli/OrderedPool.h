#pragma once

#include "platform/OrderedWork.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace cli {

// Runs work(0) to work(count - 1) on a few threads while its owner takes the results in order: work(i)
// starts only once the owner is done with i - window, so that no more than window results are held at
// once, however long the list. Whatever work(i) writes, the owner may read after waitFor(i) returns and
// until it calls done(i). The destructor lets the works under way end and waits for them.
class OrderedPool {
public:
    OrderedPool(std::size_t count, unsigned threads, std::size_t window,
                std::function<void(std::size_t)> work);
    ~OrderedPool();
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // Returns once work(index) has run, raising what it raised; index follows the last one done.
    void waitFor(std::size_t index);
    // Frees the place of index, the one waited for last, for a later work.
    void done(std::size_t index);

private:
    const std::size_t m_count;
    const std::size_t m_window;
    const std::function<void(std::size_t)> m_work;
    std::vector<std::size_t> m_indexOf; // by slot of the ring: the work it holds
    platform::OrderedWork m_ring;       // last: its threads start once everything above is set
};

// Runs work(0) to work(count - 1) on up to threads threads, returning once all have run and raising what
// the lowest index raised: what one thread would have raised first, for works that change nothing but
// their own results.
void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

} // namespace cli
