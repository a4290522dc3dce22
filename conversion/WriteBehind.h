#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// One thread that does its caller's jobs one at a time, behind it: the caller goes on while the last
// job runs, and learns what a job raised when it hands over the next or waits.
namespace conversion::detail {

class WriteBehind {
public:
    WriteBehind();
    // Waits for the job under way (whatever it raises is lost then).
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits for the job before, raising what it raised, then starts job.
    void run(std::function<void()> job);
    // Until the last job is done; raises what it raised.
    void wait();

private:
    void serve();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_job;
    bool m_busy = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last, so that it starts once the rest is made
};

} // namespace conversion::detail
