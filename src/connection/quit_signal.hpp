#pragma once
// A one-shot signal with a sleep that it cuts short: ends the link's loops
// in an orderly shutdown (the program itself never sends it).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace trelvo::connection {

class QuitSignal {
public:
    void send() {
        std::lock_guard lock(mutex_);
        sent_ = true;
        changed_.notify_all();
    }

    bool sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    // Sleeps until `deadline`; returns early (true) once the signal is sent.
    template <class Clock, class Duration>
    bool sleep_until(std::chrono::time_point<Clock, Duration> deadline) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline, [&] { return sent_; });
    }

    template <class Rep, class Period>
    bool sleep_for(std::chrono::duration<Rep, Period> pause) const {
        return sleep_until(std::chrono::steady_clock::now() + pause);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool sent_ = false;
};

}  // namespace trelvo::connection
