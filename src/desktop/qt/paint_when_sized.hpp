#pragma once
// The toolkit takes a window's new size at once and draws it, but the window
// manager gives the X window that size a little later. Drawn in between, the
// engine's picture lands in a window of the old size aligned to its bottom
// edge: shifted down when the window shrinks, missing when it grows. So a
// shown window stops painting from a resize until the X server has it at
// the new size, or until a bound; meanwhile it shows no more than the X
// server has of it, so the window manager's frame, which grows first, shows
// nothing of its own.

#include <QObject>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "desktop/qt/poll_until.hpp"

namespace trelvo::desktop::qt {

class PaintWhenSized : public QObject {
public:
    // Counted from the first of the resizes that follow each other: resizes
    // that keep coming do not keep painting off.
    static constexpr std::chrono::milliseconds kBound{500};

    // Whether the window system has the window at this logical size; none
    // where it cannot say (then nothing waits for it).
    using HasSize = std::function<std::optional<bool>(QSize size)>;

    // Shows no more of the window than the window system has of it now
    // (true), or all of it again (false); false where it cannot.
    using Clip = std::function<bool(bool on)>;

    PaintWhenSized(QWidget* window, HasSize has_size, Clip clip = {});

    // Call right before the window is resized to `size` (logical pixels).
    void resizing(QSize size);

private:
    bool sized() const;
    void resume();

    QWidget* window_;
    HasSize has_size_;
    Clip clip_;
    PollUntil* poll_;
    QSize target_;
    bool paused_ = false;
    bool clipped_ = false;
};

}  // namespace trelvo::desktop::qt
