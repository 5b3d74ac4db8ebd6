#pragma once
// A one-shot signal with a sleep that it cuts short: ends the link's loops
// in an orderly shutdown (the program itself never sends it). A nudge cuts
// short only a sleep that asks for nudges: news for the keep-alive loop.

#include <chrono>

#include "base/guarded.hpp"

namespace trelvo::connection {

class QuitSignal {
public:
    void send() {
        state_.change([](State& s) { s.sent = true; });
    }

    bool sent() const {
        return state_.read([](const State& s) { return s.sent; });
    }

    // Sleeps until `deadline`; returns early (true) once the signal is sent.
    bool sleep_until(std::chrono::steady_clock::time_point deadline) const {
        return state_.wait_until(deadline, [](const State& s) { return s.sent; });
    }

    void nudge() {
        state_.change([](State& s) { s.nudged = true; });
    }

    enum class Woken { Due, Nudged, Quit };
    // As sleep_until(), and returns early on a nudge too, which it takes.
    Woken sleep_until_nudged(std::chrono::steady_clock::time_point deadline) {
        const auto woken = state_.when_until(
            deadline, [](const State& s) { return s.sent || s.nudged; },
            [](State& s) { return s.sent ? Woken::Quit : (s.nudged = false, Woken::Nudged); });
        return woken.value_or(Woken::Due);
    }

    template <class Rep, class Period>
    bool sleep_for(std::chrono::duration<Rep, Period> pause) const {
        return sleep_until(std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause));
    }

private:
    struct State {
        bool sent = false;
        bool nudged = false;
    };
    Guarded<State> state_;
};

}  // namespace trelvo::connection
