#pragma once
// The failures of one kind of stream, so that an agent that fails every
// stream alike (it does not offer the call, ends each stream at once, ...)
// neither fills the log nor has a stream opened every second while its
// probes are fine. The first failure is written, its repeats are summed up
// like failed probes; a repeat that the agent itself caused (the connection
// is fine) makes the next start wait, twice as long each time up to a cap.
// A stream that delivers, or lived long enough, ends the run; an agent that
// answers anew (on a socket dialled since) ends the pauses, as it may well
// serve its streams.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "base/repeat_run.hpp"
#include "connection/repeated_failure.hpp"

namespace trelvo::connection {

class StreamFailures {
public:
    using Clock = RepeatRun::Clock;
    using TimePoint = RepeatRun::TimePoint;

    struct Timing {
        std::chrono::milliseconds first_pause;  // before the start after the first repeat
        std::chrono::milliseconds longest_pause;
        std::chrono::milliseconds steady;        // a stream that lived this long ended no run
        std::chrono::milliseconds summary;       // between summaries of a repeating failure
    };

    explicit StreamFailures(Timing timing, Clock clock = nullptr)
        : timing_(timing),
          records_(timing.summary, clock),
          pauses_({}, {timing.first_pause, timing.longest_pause}, clock) {}

    // A forwarder that started at `started` failed with `text`; `agent_caused`:
    // its connection is fine, so the agent itself ended or refused the stream.
    RepeatedFailure::Note failed(std::string_view text, bool agent_caused, TimePoint started) {
        std::lock_guard lock(mutex_);
        const auto now = pauses_.now();
        if (now - started >= timing_.steady) end_run();
        const auto note = records_.failed(text);
        last_repeat_ = note.in_a_row > 1;
        if (!last_repeat_ || !agent_caused) {
            pauses_.end();
            not_before_ = now;
            return note;
        }
        pauses_.repeat();
        not_before_ = now + pauses_.pause();
        return note;
    }

    // A stream delivered: the run is over. How many failures it had.
    std::size_t delivered() {
        std::lock_guard lock(mutex_);
        return end_run();
    }

    // A new agent answered: the next start need not wait. The run's records
    // go on, so an agent that fails alike after every restart stays quiet.
    void agent_answered_anew() {
        std::lock_guard lock(mutex_);
        pauses_.end();
        not_before_ = TimePoint{};
    }

    std::chrono::milliseconds summary_interval() const { return timing_.summary; }

    // Whether the next forwarder may start now.
    bool due() const {
        std::lock_guard lock(mutex_);
        return pauses_.now() >= not_before_;
    }

    // The last failure repeated the one before: its restart is not news.
    bool repeating() const {
        std::lock_guard lock(mutex_);
        return last_repeat_;
    }

private:
    std::size_t end_run() {
        pauses_.end();
        last_repeat_ = false;
        not_before_ = TimePoint{};
        return records_.succeeded();
    }

    Timing timing_;
    mutable std::mutex mutex_;
    RepeatedFailure records_;
    RepeatRun pauses_;  // of the alike failures the agent caused, in a row
    bool last_repeat_ = false;
    TimePoint not_before_{};
};

}  // namespace trelvo::connection
