#pragma once
// Looking at something now and then on the main thread until it holds, for
// what gives no notice when it changes (the X server's idea of a window, a
// tray host). A timer runs only while a run is under way. A run ends when a
// look says that what it waits for holds, or once its bound has passed; the
// bound counts from the request that started the run, so requests that keep
// coming cannot keep a run going for ever.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace trelvo::desktop::qt {

class PollUntil final : public QObject {
public:
    // True once what is waited for holds.
    using Look = std::function<bool()>;
    // A run ended by itself: `held` is false when its bound ended it.
    using Done = std::function<void(bool held)>;

    // Without a bound a run goes on until a look holds or `stop`.
    PollUntil(QObject* parent, std::chrono::milliseconds interval, std::optional<std::chrono::milliseconds> bound,
              Look look, Done done);

    // Starts a run, first look one interval from now, unless one is under way.
    void request();
    // Looks now, within a run (started first when none is under way).
    void look_now();
    // Ends a run under way; `done` is not called.
    void stop();
    bool running() const { return running_; }

private:
    void tick();

    QTimer timer_;
    std::optional<std::chrono::milliseconds> bound_;
    Look look_;
    Done done_;
    bool running_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace trelvo::desktop::qt
