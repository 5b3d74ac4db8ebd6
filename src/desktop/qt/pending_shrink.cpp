#include "desktop/qt/pending_shrink.hpp"

#include <cmath>
#include <utility>

#include "desktop/qt/screens.hpp"

namespace trelvo::desktop::qt {

namespace {
// About one frame: the check reads the part of the window that goes.
constexpr std::chrono::milliseconds kPollInterval{16};
}  // namespace

PendingShrink::PendingShrink(QWidget* window) : QObject(window), window_(window) {
    poll_.setInterval(kPollInterval);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { check(); });
}

void PendingShrink::request(int height, std::function<void()> apply) {
    height_ = height;
    apply_ = std::move(apply);
    deadline_ = std::chrono::steady_clock::now() + kBound;
    check();
}

void PendingShrink::cancel() {
    poll_.stop();
    apply_ = nullptr;
}

bool PendingShrink::clear() const {
    if (!window_->isVisible()) return true;
    const int from = static_cast<int>(std::ceil(height_ * window_->devicePixelRatioF()));
    return native_clear_below(window_->winId(), from).value_or(true);
}

void PendingShrink::check() {
    if (!apply_) return;
    if (!clear() && std::chrono::steady_clock::now() < deadline_) {
        if (!poll_.isActive()) poll_.start();
        return;
    }
    poll_.stop();
    auto apply = std::exchange(apply_, nullptr);
    apply();
}

}  // namespace trelvo::desktop::qt
