#pragma once
// State shared between threads, with the one lock that guards it and the
// condition its waiters wait on. Every change wakes the waiters while the
// lock is still held, so a waiter that sees the change may destroy the
// whole thing as soon as it has the lock back.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace trelvo {

template <class State>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(Args&&... args) : state_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `change` on the state under the lock, then wakes every waiter.
    template <class F>
    decltype(auto) change(F&& change) {
        std::lock_guard lock(mutex_);
        struct Wake {
            std::condition_variable_any& changed;
            ~Wake() { changed.notify_all(); }
        } wake{changed_};
        return std::forward<F>(change)(state_);
    }

    // Runs `read` on the state under the lock; wakes nobody.
    template <class F>
    decltype(auto) read(F&& read) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(read)(std::as_const(state_));
    }

    // Waits until `ready` holds, then runs `then` under the same lock (it
    // may change the state; waiters are woken when it did).
    template <class Ready, class Then>
    decltype(auto) when(Ready&& ready, Then&& then) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready(std::as_const(state_)); });
        return run_then(then);
    }

    // As when(), but gives up at `until`: nothing when `ready` did not hold by then.
    template <class Ready, class Then>
    auto when_until(std::chrono::steady_clock::time_point until, Ready&& ready, Then&& then)
        -> std::optional<std::invoke_result_t<Then&, State&>> {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, until, [&] { return ready(std::as_const(state_)); })) return std::nullopt;
        return run_then(then);
    }

    // As when(), but gives up once `stop` is requested: nothing then.
    template <class Ready, class Then>
    auto when(std::stop_token stop, Ready&& ready, Then&& then)
        -> std::optional<std::invoke_result_t<Then&, State&>> {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return ready(std::as_const(state_)); })) return std::nullopt;
        return run_then(then);
    }

    // Waits until `ready` holds or `until` passes; whether it held.
    template <class Ready>
    bool wait_until(std::chrono::steady_clock::time_point until, Ready&& ready) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, until, [&] { return ready(state_); });
    }

private:
    template <class Then>
    decltype(auto) run_then(Then& then) {
        struct Wake {
            std::condition_variable_any& changed;
            ~Wake() { changed.notify_all(); }
        } wake{changed_};
        return then(state_);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    State state_;
};

}  // namespace trelvo
