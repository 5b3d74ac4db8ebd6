#pragma once
// Keeps a run of identical failures from filling the log: the first one is
// written, repeats are only counted, and once per interval a summary with the
// count is written. A different failure starts a new run; a success ends the
// run and gives how many failures it had.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/repeat_run.hpp"

namespace trelvo::connection {

class RepeatedFailure {
public:
    using Clock = RepeatRun::Clock;

    // What to write for one failure: nothing, the failure itself (repeats
    // 0), or a summary of `repeats` failures alike since the last record.
    // `in_a_row`: its place in the run (1: the first).
    struct Note {
        bool write = false;
        std::size_t repeats = 0;
        std::size_t in_a_row = 0;
    };

    // An interval for runs that are only counted, never summed up.
    static constexpr std::chrono::milliseconds never = RepeatRun::never;

    explicit RepeatedFailure(std::chrono::milliseconds summary_interval, Clock clock = nullptr)
        : run_({.burst = 1, .every = summary_interval}, {}, std::move(clock)) {}

    Note failed(std::string_view text) {
        std::lock_guard lock(mutex_);
        if (run_.running() && text != text_) run_.end();
        text_ = text;
        const auto note = run_.repeat();
        // A summary counts itself with those left out before it.
        const std::size_t repeats = note.write && note.in_a_row > 1 ? note.left_out + 1 : 0;
        return {note.write, repeats, note.in_a_row};
    }

    // Ends the run; how many failures it had (0: there was none).
    std::size_t succeeded() {
        std::lock_guard lock(mutex_);
        return run_.end();
    }

    bool failing() const {
        std::lock_guard lock(mutex_);
        return run_.running();
    }

private:
    mutable std::mutex mutex_;
    RepeatRun run_;
    std::string text_;
};

}  // namespace trelvo::connection
