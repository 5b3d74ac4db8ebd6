/*
 * Starts a loop once on a thread of its own and retries on failure, with pauses and log throttling
 * taken from a RepeatRun. start() holds the mutex while it tries. On failure it records the
 * failure and logs as the RepeatRun allows, then unlocks and hands the retry to Later. When Later
 * cannot take it, waiting_for_loop_ is set and resume() makes the try instead. Objects come only
 * from make(), because weak_from_this needs shared_ptr ownership.
 */
#include "lib/keep_alive_start.hpp"

#include "log/log.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "trelvo_lib";

}  // namespace

std::shared_ptr<KeepAliveStart> KeepAliveStart::make(std::function<void()> loop, Options options) {
    return std::shared_ptr<KeepAliveStart>(new KeepAliveStart(std::move(loop), std::move(options)));
}

// failures_ reads options_.summary. This works only because options_ is declared, and so
// initialized, before failures_.
KeepAliveStart::KeepAliveStart(std::function<void()> loop, Options options)
    : loop_(std::move(loop)),
      options_(std::move(options)),
      failures_({.burst = 1, .every = options_.summary}, options_.pauses) {}

void KeepAliveStart::start() {
    std::unique_lock lock(mutex_);
    if (started_) return;
    // The try now under way uses up any pending wait, so a later resume() does not start another
    // try.
    waiting_for_loop_ = false;
    auto ran = options_.start_thread({"grpc-keep-alive"}, loop_);
    if (ran) {
        started_ = true;
        // A success after failed tries reports their count once; a first-time success logs
        // nothing.
        if (const auto failed = failures_.end(); failed > 0)
            TLOG_INFO(kTarget, "Started grpc manager after {} failed tries", failed);
        return;
    }
    const auto note = failures_.repeat();
    // The first failure in a row is logged plainly. Later writes add a repeat count from the note,
    // and the failures left out in between are not logged.
    if (note.write && note.in_a_row == 1) TLOG_ERROR(kTarget, "Failed to start grpc manager: {}", ran.error().display());
    else if (note.write)
        TLOG_ERROR(kTarget, "Failed to start grpc manager: {} (the same failure {} more times)", ran.error().display(),
                   note.left_out + 1);
    const auto pause = failures_.pause();
    // Unlocked before calling Later, because a Later that ran the retry at once would re-enter
    // start() and lock the non-recursive mutex again.
    lock.unlock();
    // An empty Later counts as unable to schedule. The retry holds only a weak pointer, so it does
    // nothing once the object is gone.
    const bool scheduled = options_.later && options_.later(pause, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->start();
    });
    // Relocked so that resume() sees the flag under the mutex.
    if (!scheduled) {
        lock.lock();
        waiting_for_loop_ = true;
    }
}

void KeepAliveStart::resume() {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_for_loop_) return;
    }
    start();
}

bool KeepAliveStart::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace trelvo::lib
