#pragma once
// Gives freed heap memory back to the system once the window's surfaces
// have stopped changing. The engine allocates its surfaces anew whenever the
// window shows or changes size, at sizes that differ from view to view; the
// allocator keeps the freed blocks, so without a trim the heap grew by
// megabytes an hour of status changes. Trimming waits for a quiet moment
// (and for at most `at_most` while changes go on), never on an idle program.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace trelvo::desktop::qt {

class HeapTrim : public QObject {
public:
    using Trim = std::function<void()>;
    HeapTrim(std::chrono::milliseconds quiet, std::chrono::milliseconds at_most, Trim trim = release_free_heap);

    // Main thread.
    void surfaces_changed();

    static void release_free_heap();

private:
    void run();

    std::chrono::milliseconds quiet_;
    std::chrono::milliseconds at_most_;
    Trim trim_;
    QTimer timer_;
    std::optional<std::chrono::steady_clock::time_point> pending_since_;
};

}  // namespace trelvo::desktop::qt
