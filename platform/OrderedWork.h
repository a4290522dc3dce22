#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Work on a few threads whose results the calling thread takes in the order it handed them out.
namespace platform {

// A ring of slots, each a batch of work the caller fills, hands out (submit), and takes back once it is
// done (wait), always in the ring's order; work(slot) runs on one of the threads, never on two slots'
// data at once but its own. A slot's data belongs to the caller from wait() until its next submit() and
// to the threads in between, the handover made under the ring's lock. The threads end, after the slot
// they are working on, when the ring is destroyed.
class OrderedWork {
public:
    OrderedWork(unsigned threads, std::size_t slots, std::function<void(std::size_t slot)> work);
    ~OrderedWork();
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    std::size_t slots() const { return m_done.size(); }
    void submit(std::size_t slot);
    // Until the slot's work is done; raises what the work raised.
    void wait(std::size_t slot);

private:
    void serve();

    std::function<void(std::size_t)> m_work;
    std::mutex m_lock;
    std::condition_variable m_submitted;
    std::condition_variable m_finished;
    std::deque<std::size_t> m_queue;
    std::vector<char> m_done;
    std::vector<std::exception_ptr> m_errors;
    bool m_stopping = false;
    std::vector<std::thread> m_threads; // last, so that they start once the rest is made
};

// Runs a producer and a consumer on the calling thread around the ring: fill(slot) makes the next batch
// (false when there is none), take(slot) uses one whose work is done. The ring is kept full, so that at
// most its slots are in memory at once; whatever fill or take raise ends the run there.
template <typename Fill, typename Take> void runInOrder(OrderedWork& work, Fill fill, Take take) {
    const std::size_t slots = work.slots();
    std::size_t handedOut = 0;
    std::size_t taken = 0;
    const auto takeOne = [&] {
        const std::size_t slot = taken++ % slots;
        work.wait(slot);
        take(slot);
    };
    for (;;) {
        if (handedOut - taken == slots) takeOne();
        const std::size_t slot = handedOut % slots;
        if (!fill(slot)) break;
        work.submit(slot);
        ++handedOut;
    }
    while (taken < handedOut)
        takeOne();
}

} // namespace platform
