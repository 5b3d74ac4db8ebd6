#pragma once
// For tests that drive Qt for real; needs Qt Core only, so tests built
// without the web engine use it too.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

namespace trelvo::desktop::qt::testing {

// Processes events until `done` is true or `limit` passes; returns `done()`.
inline bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace trelvo::desktop::qt::testing
