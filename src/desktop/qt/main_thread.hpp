#pragma once
// Running toolkit work on the main thread: inline when already there, else
// posted and waited for. The event loop must be running (or about to run)
// for a call from another thread to complete.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

#include "base/error.hpp"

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

}  // namespace trelvo::desktop::qt
