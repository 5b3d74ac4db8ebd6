#pragma once
// A mutex that serves waiters in arrival order, so a thread that holds it in
// a loop (with pauses) cannot starve one that asked for it meanwhile.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trelvo::connection {

class FairMutex {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = next_ticket_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }

    void unlock() {
        std::lock_guard guard(mutex_);
        ++serving_;
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace trelvo::connection
