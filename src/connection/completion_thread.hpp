#pragma once
// One thread that waits for every call of a link. With gRPC's blocking
// calls each waiting thread takes a turn at polling the shared socket and
// kicks the others awake on every message, so an idle link with two open
// streams and a probe a second woke its threads several times a second.
// Here only this thread waits inside gRPC; the callers wait on a Completion
// of their own and are woken only by their own call's events.

#include <grpcpp/completion_queue.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace trelvo::connection {

// One asynchronous step of a call (start, read, finish), awaited by the
// thread that made it. A Completion must outlive the step it is the tag of.
class Completion {
public:
    // Where the time of the last answer from the peer is kept, in steady
    // clock ticks: every step that completes well from now on counts as one.
    using Heard = std::atomic<std::chrono::steady_clock::rep>;

    void* tag() { return this; }

    // From the thread that owns the Completion, before its next step.
    void hear_from(Heard* heard) {
        std::lock_guard lock(mutex_);
        heard_ = heard;
    }

    // Waits for the step and gives its outcome (false: the call is over,
    // cancelled or failed). Ready for the next step afterwards.
    bool wait() {
        std::unique_lock lock(mutex_);
        done_cv_.wait(lock, [this] { return done_; });
        done_ = false;
        return ok_;
    }

    // As wait(), but gives up at `until` (nothing: the step is still running).
    std::optional<bool> wait_until(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        if (!done_cv_.wait_until(lock, until, [this] { return done_; })) return std::nullopt;
        done_ = false;
        return ok_;
    }

    // From the completion thread. Notified under the lock: a waiter that
    // sees done_ may destroy this Completion as soon as it has the lock.
    void complete(bool ok) {
        std::lock_guard lock(mutex_);
        if (ok && heard_ != nullptr) heard_->store(std::chrono::steady_clock::now().time_since_epoch().count());
        ok_ = ok;
        done_ = true;
        done_cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool ok_ = false;
    Heard* heard_ = nullptr;
};

class CompletionThread {
public:
    CompletionThread();
    // Every call made on the queue must have finished.
    ~CompletionThread();
    CompletionThread(const CompletionThread&) = delete;
    CompletionThread& operator=(const CompletionThread&) = delete;

    // Tags given with steps on this queue must be Completions.
    grpc::CompletionQueue* queue() { return &queue_; }

private:
    grpc::CompletionQueue queue_;
    std::thread thread_;
};

}  // namespace trelvo::connection
