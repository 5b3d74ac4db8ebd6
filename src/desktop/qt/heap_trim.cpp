#include "desktop/qt/heap_trim.hpp"

#include <malloc.h>
#include <pthread.h>

namespace trelvo::desktop::qt {

HeapTrim::HeapTrim(std::chrono::milliseconds quiet, std::chrono::milliseconds at_most, Trim trim)
    : quiet_(quiet), at_most_(at_most), trim_(std::move(trim)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { due(); });
}

void HeapTrim::surfaces_changed() {
    const auto now = std::chrono::steady_clock::now();
    if (!pending_since_) pending_since_ = now;
    if (now - *pending_since_ >= at_most_) return due();
    timer_.start(quiet_);
}

void HeapTrim::due() {
    timer_.stop();
    pending_since_.reset();
    if (!worker_.joinable()) {
        worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
        pthread_setname_np(worker_.native_handle(), "heap-trim");
    }
    std::lock_guard lock(mutex_);
    requested_ = true;
    wake_.notify_one();
}

void HeapTrim::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return requested_; })) {
        requested_ = false;
        lock.unlock();
        trim_();
        lock.lock();
    }
}

void HeapTrim::release_free_heap() { ::malloc_trim(0); }

}  // namespace trelvo::desktop::qt
