#pragma once
// The failures of one kind of stream, so that an agent that fails every
// stream alike (it does not offer the call, ends each stream at once, ...)
// neither fills the log nor has a stream opened every second while its
// probes are fine. The first failure is written, its repeats are summed up
// like failed probes; a repeat that the agent itself caused (the connection
// is fine) makes the next start wait, twice as long each time up to a cap.
// A stream that delivers, or lived long enough, ends the run.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "connection/repeated_failure.hpp"

namespace trelvo::connection {

class StreamFailures {
public:
    using Clock = RepeatedFailure::Clock;
    using TimePoint = std::chrono::steady_clock::time_point;

    struct Timing {
        std::chrono::milliseconds first_pause;  // before the start after the first repeat
        std::chrono::milliseconds longest_pause;
        std::chrono::milliseconds steady;        // a stream that lived this long ended no run
        std::chrono::milliseconds summary;       // between summaries of a repeating failure
    };

    explicit StreamFailures(Timing timing, Clock clock = nullptr)
        : timing_(timing),
          clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
          run_(timing.summary, clock_) {}

    // A forwarder that started at `started` failed with `text`; `agent_caused`:
    // its connection is fine, so the agent itself ended or refused the stream.
    RepeatedFailure::Note failed(std::string_view text, bool agent_caused, TimePoint started) {
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        if (now - started >= timing_.steady) end_run();
        const auto note = run_.failed(text);
        last_repeat_ = !(note.write && note.repeats == 0);
        if (!last_repeat_ || !agent_caused) {
            repeats_ = 0;
            not_before_ = now;
            return note;
        }
        ++repeats_;
        auto pause = timing_.first_pause;
        for (std::size_t i = 1; i < repeats_ && pause < timing_.longest_pause; ++i) pause *= 2;
        not_before_ = now + std::min(pause, timing_.longest_pause);
        return note;
    }

    // A stream delivered: the run is over. How many failures it had.
    std::size_t delivered() {
        std::lock_guard lock(mutex_);
        return end_run();
    }

    std::chrono::milliseconds summary_interval() const { return timing_.summary; }

    // Whether the next forwarder may start now.
    bool due() const {
        std::lock_guard lock(mutex_);
        return clock_() >= not_before_;
    }

    // The last failure repeated the one before: its restart is not news.
    bool repeating() const {
        std::lock_guard lock(mutex_);
        return last_repeat_;
    }

private:
    std::size_t end_run() {
        repeats_ = 0;
        last_repeat_ = false;
        not_before_ = TimePoint{};
        return run_.succeeded();
    }

    Timing timing_;
    Clock clock_;
    mutable std::mutex mutex_;
    RepeatedFailure run_;
    std::size_t repeats_ = 0;  // alike failures the agent caused, in a row
    bool last_repeat_ = false;
    TimePoint not_before_{};
};

}  // namespace trelvo::connection
