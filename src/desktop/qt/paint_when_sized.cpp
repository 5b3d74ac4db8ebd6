#include "desktop/qt/paint_when_sized.hpp"

#include <utility>

namespace trelvo::desktop::qt {

namespace {
// The window manager answers within a few milliseconds here.
constexpr std::chrono::milliseconds kPollInterval{4};
}  // namespace

PaintWhenSized::PaintWhenSized(QWidget* window, HasSize has_size, Clip clip)
    : QObject(window),
      window_(window),
      has_size_(std::move(has_size)),
      clip_(std::move(clip)),
      poll_(new PollUntil(this, kPollInterval, kBound, [this] { return sized(); }, [this](bool) { resume(); })) {}

void PaintWhenSized::resizing(QSize size) {
    if (!window_->isVisible() || window_->size() == size || !has_size_(size)) return;
    target_ = size;
    if (!paused_) {
        paused_ = true;
        window_->setUpdatesEnabled(false);
        // The window manager grows its frame before the window and shows its
        // own background in between (opaque white with openbox), for as long
        // as it likes on a busy machine: nothing beyond what the X server
        // has of the window shows until it has the new size.
        clipped_ = clip_ && clip_(true);
    }
    poll_->request();
}

bool PaintWhenSized::sized() const { return !window_->isVisible() || has_size_(target_).value_or(true); }

void PaintWhenSized::resume() {
    if (!paused_) return;
    paused_ = false;
    if (clipped_) clip_(false);
    clipped_ = false;
    window_->setUpdatesEnabled(true);
}

}  // namespace trelvo::desktop::qt
