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
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace trelvo::desktop::qt {

class PaintWhenSized : public QObject {
public:
    static constexpr std::chrono::milliseconds kBound{500};

    explicit PaintWhenSized(QWidget* window);

    // Call right before the window is resized to `size` (logical pixels).
    void resizing(QSize size);

private:
    void check();
    void resume();

    QWidget* window_;
    QTimer poll_;
    QSize target_;
    std::chrono::steady_clock::time_point deadline_;
    bool paused_ = false;
    bool clipped_ = false;
};

}  // namespace trelvo::desktop::qt
