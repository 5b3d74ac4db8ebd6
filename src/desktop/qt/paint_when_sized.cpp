#include "desktop/qt/paint_when_sized.hpp"

#include "desktop/qt/screens.hpp"
#include "desktop/qt/web_view.hpp"

namespace trelvo::desktop::qt {

namespace {
// The window manager answers within a few milliseconds here.
constexpr std::chrono::milliseconds kPollInterval{4};
}  // namespace

PaintWhenSized::PaintWhenSized(QWidget* window) : QObject(window), window_(window) {
    poll_.setInterval(kPollInterval);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { check(); });
}

void PaintWhenSized::resizing(QSize size) {
    if (!window_->isVisible() || window_->size() == size) return;
    const auto native = native_window(window_->winId());
    if (!native) return;
    target_ = size;
    deadline_ = std::chrono::steady_clock::now() + kBound;
    if (!paused_) {
        paused_ = true;
        window_->setUpdatesEnabled(false);
        // The window manager grows its frame before the window and shows its
        // own background in between (opaque white with openbox), for as long
        // as it likes on a busy machine: nothing beyond what the X server
        // has of the window shows until it has the new size.
        clipped_ = clip_native(window_->winId(), native->area.size);
    }
    poll_.start();
}

void PaintWhenSized::check() {
    const auto native = native_window(window_->winId());
    const auto wanted = physical_size(target_, window_->devicePixelRatioF());
    const bool sized = native && native->area.size == wanted;
    if (sized || !window_->isVisible() || std::chrono::steady_clock::now() >= deadline_) resume();
}

void PaintWhenSized::resume() {
    poll_.stop();
    if (!paused_) return;
    paused_ = false;
    if (clipped_) clip_native(window_->winId(), std::nullopt);
    clipped_ = false;
    window_->setUpdatesEnabled(true);
}

}  // namespace trelvo::desktop::qt
