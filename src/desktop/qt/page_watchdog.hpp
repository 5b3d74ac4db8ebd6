#pragma once
// Notices a page that no longer answers (a script of it in an endless loop,
// its renderer process stopped) and ends that renderer, so that the page is
// brought back the way a renderer that ended by itself is (RendererRevival).
// The page is asked to run a trivial script: right after the native side
// sends it something it did not ask for (an event, a tray press; at most once
// a second), and after `quiet` in which it neither called nor was asked. An
// ask that stays unanswered for `answer` gives the page up. A page that
// calls (the tray's animation) is never asked; one that nothing talks to
// costs one ask every `quiet`. What is sent to a frozen page waits in the
// engine for at most `answer` before it goes with the renderer.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>

namespace trelvo::desktop::qt {

class Transport;
class WebPage;

struct WatchdogLimits {
    std::chrono::milliseconds answer{10'000};
    // An ask wakes some ten threads of the program and the renderer.
    std::chrono::milliseconds quiet{60'000};
    std::chrono::milliseconds between{1'000};  // the least time from one answer to the next ask
};

class PageWatchdog : public QObject {
    Q_OBJECT
public:
    using Limits = WatchdogLimits;

    // Lives as the page's child. Main thread.
    PageWatchdog(WebPage& page, Transport& transport, std::string label, Limits limits = {});

    // For tests: other limits, from the next ask on; how many asks so far.
    void set_limits(Limits limits);
    uint64_t asks() const { return asks_; }

private:
    void sent();
    void heard();
    void ask();
    void answered(uint64_t ask);
    void document_changed();
    void overdue();
    void wait(std::chrono::milliseconds delay);

    WebPage& page_;
    std::string label_;
    Limits limits_;
    QTimer timer_;                   // the next ask, or the deadline of the one under way
    uint64_t asks_ = 0;              // asks so far; each answer names its ask
    bool waiting_ = false;           // an ask is under way
    bool asking_soon_ = false;       // an ask for something sent waits for its turn
    std::chrono::steady_clock::time_point answered_at_{};
};

}  // namespace trelvo::desktop::qt
