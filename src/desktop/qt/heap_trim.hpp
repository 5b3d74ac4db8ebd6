#pragma once
// Gives freed heap memory back to the system once the window's surfaces
// have stopped changing. The engine allocates its surfaces anew whenever the
// window shows or changes size, at sizes that differ from view to view; the
// allocator keeps the freed blocks, so without a trim the heap grew by
// megabytes an hour of status changes. Trimming waits for a quiet moment
// (and for at most `at_most` while changes go on), never on an idle program.
//
// A trim walks the whole heap, so it runs on a worker of its own, never on
// the main thread: one trim at a time, and a trim asked for while one runs
// is folded into a single next one. A worker that cannot start is an error
// in the log, and the next change asks again.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "base/guarded.hpp"
#include "platform/thread.hpp"

namespace trelvo::desktop::qt {

class HeapTrim : public QObject {
public:
    using Trim = std::function<void()>;
    // How the worker starts; tests hand in one that fails.
    using StartWorker = std::function<Result<platform::Thread>(platform::ThreadOptions, std::function<void()>)>;
    // Destroying it waits for a trim under way.
    HeapTrim(std::chrono::milliseconds quiet, std::chrono::milliseconds at_most, Trim trim = release_free_heap,
             StartWorker start_worker = platform::start_thread);
    ~HeapTrim() override;

    // Main thread.
    void surfaces_changed();

    static void release_free_heap();

private:
    // Main thread: a trim is due; hands it to the worker.
    void due();
    void work(std::stop_token stop);

    std::chrono::milliseconds quiet_;
    std::chrono::milliseconds at_most_;
    Trim trim_;
    StartWorker start_worker_;
    QTimer timer_;
    std::optional<std::chrono::steady_clock::time_point> pending_since_;

    Guarded<bool> requested_{false};
    std::stop_source stop_;
    platform::Thread worker_;  // started with the first trim
};

}  // namespace trelvo::desktop::qt
