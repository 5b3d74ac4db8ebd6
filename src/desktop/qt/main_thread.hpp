#pragma once
// The ways onto the main thread: run_on_main runs the work inline when
// already there, else posts it and waits for it; the post_* ones queue it
// and return. The event loop must be running (or about to run) for queued
// work to run.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/error.hpp"
#include "desktop/waiting_events.hpp"

namespace trelvo::desktop::qt {

inline bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Runs `f` on the main thread and returns its result. `f` returns a Result.
template <class F>
auto run_on_main(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return R(fail("the application is not running"));
    if (on_main_thread()) return f();
    std::optional<R> out;
    QMetaObject::invokeMethod(app, [&] { out.emplace(f()); }, Qt::BlockingQueuedConnection);
    if (!out) return R(fail("the application ended before the call ran"));
    return std::move(*out);
}

// Queues `f` on the main thread without waiting; false when there is no application.
template <class F>
bool post_to_main(F&& f) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
    return true;
}

// Queues `f` on the main thread for `owner` (an object of the main thread),
// also from the main thread itself: it runs after what is queued already,
// and not at all once `owner` is gone.
template <class F>
void post_to_main(QObject* owner, F&& f) {
    QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
}

// Delivers the latest payload put under `key` once on the main thread: one
// put while an earlier one still waits replaces it and rides on its
// delivery, so a sender that floods cannot fill the main thread's queue.
// `deliver(payload)` must keep `waiting` alive. False when there is no
// application (nothing waits then).
template <class Deliver>
bool post_latest_to_main(WaitingEvents& waiting, std::string key, std::string payload, Deliver deliver) {
    if (!waiting.put(key, std::move(payload))) return true;
    bool posted = post_to_main([&waiting, key, deliver = std::move(deliver)] {
        if (auto latest = waiting.take(key)) deliver(std::move(*latest));
    });
    if (!posted) (void)waiting.take(key);
    return posted;
}

}  // namespace trelvo::desktop::qt
