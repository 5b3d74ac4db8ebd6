/*
 * Puts off a window's shrink until the rows that would go show only transparent pixels, or until
 * kBound passes. request stores the new height and the step that applies it and has the poll look
 * at once; clear tells the poll whether those rows are clear, counting a hidden window or "cannot
 * say" as clear; finish runs the stored step once. cancel stops the poll and drops the step so it
 * never runs.
 */
#include "desktop/qt/pending_shrink.hpp"

#include <cmath>
#include <utility>

namespace trelvo::desktop::qt {

namespace {
// About one frame: the check reads the part of the window that goes.
constexpr std::chrono::milliseconds kPollInterval{16};
}  // namespace

PendingShrink::PendingShrink(QWidget* window, ClearBelow clear_below)
    : QObject(window),
      window_(window),
      clear_below_(std::move(clear_below)),
      poll_(new PollUntil(this, kPollInterval, kBound, [this] { return clear(); }, [this](bool) { finish(); })) {}

void PendingShrink::request(int height, std::function<void()> apply) {
    height_ = height;
    apply_ = std::move(apply);
    poll_->look_now();
}

void PendingShrink::cancel() {
    poll_->stop();
    apply_ = nullptr;
}

bool PendingShrink::clear() const {
    if (!window_->isVisible()) return true;
    // Logical height to device rows, rounded up: height 301 at ratio 1.5 gives 451.5, so row 452
    // is the first checked.
    const int from = static_cast<int>(std::ceil(height_ * window_->devicePixelRatioF()));
    return clear_below_(from).value_or(true);
}

void PendingShrink::finish() {
    // Cleared before the call, so a step that requests again is not run twice.
    auto apply = std::exchange(apply_, nullptr);
    if (apply) apply();
}

}  // namespace trelvo::desktop::qt
