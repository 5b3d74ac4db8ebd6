/*
 * Runs the poll loop declared in the header. request and look_now start a run and arm the timer,
 * and each timeout calls tick. tick ends the run through stop before it reports to done.
 */
#include "desktop/qt/poll_until.hpp"

#include <utility>

namespace trelvo::desktop::qt {

PollUntil::PollUntil(QObject* parent, std::chrono::milliseconds interval, std::optional<std::chrono::milliseconds> bound,
                     Look look, Done done)
    : QObject(parent), bound_(bound), look_(std::move(look)), done_(std::move(done)) {
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void PollUntil::request() {
    if (running_) return;
    running_ = true;
    if (bound_) deadline_ = std::chrono::steady_clock::now() + *bound_;
    timer_.start();
}

void PollUntil::look_now() {
    request();
    tick();
}

void PollUntil::stop() {
    running_ = false;
    timer_.stop();
}

void PollUntil::tick() {
    if (!running_) return;
    const bool held = look_();
    // The look may have ended the run itself.
    if (!running_) return;
    // Polling goes on unless the look held or a bounded run is past its deadline; with a 500 ms
    // bound, the first tick at or after 500 ms ends the run with held false.
    if (!held && !(bound_ && std::chrono::steady_clock::now() >= deadline_)) return;
    stop();
    // Last: `done` may start the next run.
    done_(held);
}

}  // namespace trelvo::desktop::qt
