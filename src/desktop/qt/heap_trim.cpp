/*
 * Debounces surface changes on the main thread with a single-shot timer, then passes each due trim
 * through a guarded flag to one worker thread, started on the first trim.
 */
#include "desktop/qt/heap_trim.hpp"

#include "platform/heap.hpp"

namespace trelvo::desktop::qt {

HeapTrim::HeapTrim(std::chrono::milliseconds quiet, std::chrono::milliseconds at_most, Trim trim)
    : quiet_(quiet), at_most_(at_most), trim_(std::move(trim)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { due(); });
}

HeapTrim::~HeapTrim() {
    stop_.request_stop();
    worker_.join();
}

void HeapTrim::surfaces_changed() {
    const auto now = std::chrono::steady_clock::now();
    if (!pending_since_) pending_since_ = now;
    // The first change of a burst sets pending_since_. Once a burst has lasted at_most, the trim
    // happens at once; until then each change restarts the quiet timer. With quiet 200 ms and
    // at_most 2 s, changes every 100 ms trim about 2 s after the first.
    if (now - *pending_since_ >= at_most_) return due();
    timer_.start(quiet_);
}

void HeapTrim::due() {
    timer_.stop();
    pending_since_.reset();
    if (!worker_.joinable()) {
        // Without a worker the trim waits for the next change to ask again.
        auto started = platform::start_thread({"heap-trim"}, [this, stop = stop_.get_token()] { work(stop); });
        // pending_since_ is already reset, so this request is dropped until the next change.
        if (!started) return;
        worker_ = std::move(*started);
    }
    requested_.change([](bool& requested) { requested = true; });
}

void HeapTrim::work(std::stop_token stop) {
    const auto take = [](bool& requested) {
        requested = false;
        return true;
    };
    while (requested_.when(stop, [](bool requested) { return requested; }, take)) trim_();
}

void HeapTrim::release_free_heap() { platform::release_free_heap(); }

}  // namespace trelvo::desktop::qt
