/*
 * Runs one thread that drains the link's gRPC completion queue and also serves a single timed job.
 * The loop waits in AsyncNext until the timer's due time, or without end when none is set, hands
 * each event to its CompletionTag and runs the due work on a timeout. run_at and cancel_timer
 * share the Timer with the loop under its guard. The destructor drops the timer, shuts the queue
 * down and then joins the thread.
 */
#include "connection/completion_thread.hpp"

#include <grpc/support/time.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace trelvo::connection {

namespace {

// Turns a steady_clock point into a monotonic gRPC deadline by the time left until it; no point
// waits forever, and a past point (say 5 ms ago) gives 0 left, so the wait times out at once.
gpr_timespec monotonic(std::optional<CompletionThread::TimePoint> when) {
    if (!when) return gpr_inf_future(GPR_CLOCK_MONOTONIC);
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*when - std::chrono::steady_clock::now());
    return gpr_time_add(gpr_now(GPR_CLOCK_MONOTONIC),
                        gpr_time_from_nanos(std::max<std::int64_t>(0, left.count()), GPR_TIMESPAN));
}

}  // namespace

Result<std::unique_ptr<CompletionThread>> CompletionThread::start() {
    std::unique_ptr<CompletionThread> waiter(new CompletionThread);
    // The thread holds a raw pointer; the destructor joins it before the object goes.
    auto thread = platform::start_thread({"agent-link"}, [self = waiter.get()] { self->loop(); });
    if (!thread) return std::unexpected(thread.error());
    waiter->thread_ = std::move(*thread);
    return waiter;
}

CompletionThread::~CompletionThread() {
    cancel_timer();
    // After Shutdown, AsyncNext returns SHUTDOWN once the queue is drained, which ends the loop so
    // the join can return.
    queue_.Shutdown();
    thread_.join();
}

void CompletionThread::loop() {
    id_ = std::this_thread::get_id();
    for (;;) {
        // The timer is read afresh on each pass, so work set while handling an event counts from
        // the next wait.
        const auto when = timer_.read([](const Timer& t) { return t.when; });
        void* tag = nullptr;
        bool ok = false;
        switch (queue_.AsyncNext(&tag, &ok, monotonic(when))) {
            case grpc::CompletionQueue::SHUTDOWN: return;
            case grpc::CompletionQueue::GOT_EVENT: static_cast<CompletionTag*>(tag)->complete(ok); break;
            case grpc::CompletionQueue::TIMEOUT: run_due_work(); break;
        }
    }
}

void CompletionThread::run_due_work() {
    auto work = timer_.change([](Timer& t) -> std::function<void()> {
        // A timeout with nothing due, or after a cancel, runs nothing; running is set under the
        // lock so cancel_timer can wait for it.
        if (!t.when || std::chrono::steady_clock::now() < *t.when) return nullptr;
        t.when.reset();
        t.running = true;
        return std::exchange(t.work, nullptr);
    });
    if (!work) return;
    work();
    work = nullptr;  // what it holds goes before the end is told
    timer_.change([](Timer& t) { t.running = false; });
}

void CompletionThread::run_at(TimePoint when, std::function<void()> work) {
    timer_.change([&](Timer& t) {
        t.when = when;
        t.work = std::move(work);
    });
}

void CompletionThread::cancel_timer() {
    timer_.change([](Timer& t) {
        t.when.reset();
        t.work = nullptr;
    });
    // The loop thread waiting for its own running work would never wake.
    if (on_this_thread()) return;
    timer_.when([](const Timer& t) { return !t.running; }, [](Timer&) { return true; });
}

}  // namespace trelvo::connection
