#include "desktop/qt/heap_trim.hpp"

#include <malloc.h>

namespace trelvo::desktop::qt {

HeapTrim::HeapTrim(std::chrono::milliseconds quiet, std::chrono::milliseconds at_most, Trim trim)
    : quiet_(quiet), at_most_(at_most), trim_(std::move(trim)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { run(); });
}

void HeapTrim::surfaces_changed() {
    const auto now = std::chrono::steady_clock::now();
    if (!pending_since_) pending_since_ = now;
    if (now - *pending_since_ >= at_most_) return run();
    timer_.start(quiet_);
}

void HeapTrim::run() {
    timer_.stop();
    pending_since_.reset();
    trim_();
}

void HeapTrim::release_free_heap() { ::malloc_trim(0); }

}  // namespace trelvo::desktop::qt
