#include "desktop/qt/paint_when_sized.hpp"

#include <utility>

namespace trelvo::desktop::qt {

namespace {
// The window manager answers within a few milliseconds here.
constexpr std::chrono::milliseconds kPollInterval{4};
}  // namespace

PaintWhenSized::PaintWhenSized(QWidget* window, HasSize has_size)
    : QObject(window),
      window_(window),
      has_size_(std::move(has_size)),
      poll_(new PollUntil(this, kPollInterval, kBound, [this] { return sized(); }, [this](bool) { resume(); })) {}

void PaintWhenSized::resizing(QSize size) {
    if (!window_->isVisible() || window_->size() == size || !has_size_(size)) return;
    target_ = size;
    if (!paused_) {
        paused_ = true;
        window_->setUpdatesEnabled(false);
    }
    poll_->request();
}

bool PaintWhenSized::sized() const { return !window_->isVisible() || has_size_(target_).value_or(true); }

void PaintWhenSized::resume() {
    if (!paused_) return;
    paused_ = false;
    window_->setUpdatesEnabled(true);
}

}  // namespace trelvo::desktop::qt
