#pragma once
// A transparent window that shrinks while the engine still shows the page's
// taller content cuts that content off for a few frames: the engine draws
// the page's new, shorter content a little later than the page asked for the
// new size. So a window shrinks only once the part it loses shows nothing,
// or after a bound.

#include <QObject>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "desktop/qt/poll_until.hpp"

namespace trelvo::desktop::qt {

class PendingShrink : public QObject {
public:
    // How long a shrink waits at most for the part it cuts off to clear,
    // counted from the first of the requests that follow each other.
    static constexpr std::chrono::milliseconds kBound{1000};

    // Whether the window shows nothing from device-pixel row `from` down;
    // none when that cannot be read.
    using ClearBelow = std::function<std::optional<bool>(int from)>;

    PendingShrink(QWidget* window, ClearBelow clear_below);

    // Runs `apply` once nothing is drawn at or below logical row `height` of
    // the window (at once when that holds already, or when the window is not
    // shown, or when its pixels cannot be read), else when the bound is up.
    // A later call replaces an earlier one that is still waiting, within the
    // earlier one's bound.
    void request(int height, std::function<void()> apply);
    void cancel();
    bool waiting() const { return static_cast<bool>(apply_); }

private:
    bool clear() const;
    void finish();

    QWidget* window_;
    ClearBelow clear_below_;
    PollUntil* poll_;
    int height_ = 0;
    std::function<void()> apply_;
};

}  // namespace trelvo::desktop::qt
