#pragma once
// One thread that waits for every call of a link. With gRPC's blocking
// calls each waiting thread takes a turn at polling the shared socket and
// kicks the others awake on every message, so an idle link with two open
// streams and a probe a second woke its threads several times a second.
// Here only this thread waits inside gRPC; what a step's end means is done
// by its tag: a Completion wakes the one thread that waits for that step,
// a call whose caller does not wait (the keep-alive probe) goes on right here.
// Its own wait also keeps one timer, so work due at a time (the keep-alive's
// next probe) wakes no other thread either.

#include <grpcpp/completion_queue.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "platform/thread.hpp"

namespace trelvo::connection {

// What a step given to the link's queue does when it ends, on the
// completion thread; it must outlive the step.
class CompletionTag {
public:
    virtual void complete(bool ok) = 0;
    void* tag() { return static_cast<CompletionTag*>(this); }

protected:
    ~CompletionTag() = default;
};

// One asynchronous step of a call (start, read, finish), awaited by the
// thread that made it. A Completion must outlive the step it is the tag of.
class Completion final : public CompletionTag {
public:
    // Where the time of the last answer from the peer is kept, in steady
    // clock ticks: every step that completes well from now on counts as one.
    using Heard = std::atomic<std::chrono::steady_clock::rep>;

    // From the thread that owns the Completion, before its next step.
    void hear_from(Heard* heard) {
        state_.change([&](State& s) { s.heard = heard; });
    }

    // Waits for the step and gives its outcome (false: the call is over,
    // cancelled or failed). Ready for the next step afterwards.
    bool wait() { return state_.when(done, take); }

    // As wait(), but gives up at `until` (nothing: the step is still running).
    std::optional<bool> wait_until(std::chrono::steady_clock::time_point until) {
        return state_.when_until(until, done, take);
    }

    // From the completion thread. A waiter that sees the step done may
    // destroy this Completion as soon as it has the lock.
    void complete(bool ok) override {
        state_.change([&](State& s) {
            if (ok && s.heard != nullptr) s.heard->store(std::chrono::steady_clock::now().time_since_epoch().count());
            s.ok = ok;
            s.done = true;
        });
    }

private:
    struct State {
        bool done = false;
        bool ok = false;
        Heard* heard = nullptr;
    };
    static bool done(const State& s) { return s.done; }
    static bool take(State& s) {
        s.done = false;
        return s.ok;
    }

    Guarded<State> state_;
};

class CompletionThread {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Fails when no thread can be started.
    static Result<std::unique_ptr<CompletionThread>> start();
    // Every call made on the queue must have finished.
    ~CompletionThread();
    CompletionThread(const CompletionThread&) = delete;
    CompletionThread& operator=(const CompletionThread&) = delete;

    // Tags given with steps on this queue must be CompletionTags.
    grpc::CompletionQueue* queue() { return &queue_; }

    // Runs `work` on this thread at `when`, in place of what was set before.
    // Meant for work this thread runs (a step's end, earlier timed work):
    // the time counts from its next wait. Set from another thread, it counts
    // only once this thread next wakes for a step; a gRPC alarm to wake it
    // would keep one more of gRPC's timer threads waking every second.
    void run_at(TimePoint when, std::function<void()> work);
    // Drops what was set; work under way is waited for (unless this is the
    // thread running it).
    void cancel_timer();

private:
    struct Timer {
        std::optional<TimePoint> when;
        std::function<void()> work;
        bool running = false;
    };

    CompletionThread() = default;
    void loop();
    void run_due_work();
    bool on_this_thread() const { return std::this_thread::get_id() == id_.load(); }

    Guarded<Timer> timer_;
    std::atomic<std::thread::id> id_{};
    grpc::CompletionQueue queue_;
    platform::Thread thread_;
};

}  // namespace trelvo::connection
