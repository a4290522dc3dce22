#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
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
    void serve();

    const std::size_t m_count;
    const std::size_t m_window;
    const std::function<void(std::size_t)> m_work;
    std::mutex m_mutex;
    std::condition_variable m_placeFreed;
    std::condition_variable m_workEnded;
    std::size_t m_next = 0;  // the next work to start
    std::size_t m_freed = 0; // every work below it is done with
    bool m_stopping = false;
    // By index modulo the window: whether the work ended, and what it raised.
    std::vector<char> m_ended;
    std::vector<std::exception_ptr> m_raised;
    std::vector<std::jthread> m_threads; // last: they start once everything above is set
};

// Runs work(0) to work(count - 1) on up to threads threads, returning once all have run and raising what
// the lowest index raised: what one thread would have raised first, for works that change nothing but
// their own results.
void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

} // namespace cli
