#pragma once
// A run of repeats (a failure that comes again and again, messages in a
// flood, a page that keeps ending) that must neither fill the log nor be
// tried again in a busy loop. The first of a run gets a record; repeats are
// counted and summed up in the next record they are given, as often as the
// record pacing allows; the pause before the next try doubles from the first
// to the longest; the run ends when the caller says it succeeded.
//
// Record pacing: `burst` records at once, then one each `every` (credit for
// records builds up with time, up to `burst`); or, with `at_doubling`, only
// the 1st, 2nd, 4th, 8th... repeat of a run.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

namespace trelvo {

// An interval for repeats that are only counted, never summed up.
inline constexpr std::chrono::milliseconds never_summed_up =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max() / 4);

struct RepeatRecords {
    std::size_t burst = 1;
    std::chrono::milliseconds every = never_summed_up;
    bool at_doubling = false;
};

struct RepeatPauses {
    std::chrono::milliseconds first{0};
    std::chrono::milliseconds longest{0};
};

class RepeatRun {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using Records = RepeatRecords;
    using Pauses = RepeatPauses;

    static constexpr std::chrono::milliseconds never = never_summed_up;

    // One repeat: whether it gets a record, how many before it went without
    // one since the last record, and its place in the run (1: the first).
    struct Note {
        bool write = false;
        std::size_t left_out = 0;
        std::size_t in_a_row = 0;
    };

    explicit RepeatRun(Records records = {}, Pauses pauses = {}, Clock clock = nullptr)
        : records_(records),
          pauses_(pauses),
          clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {}

    // One more of the run; starts a run when none is on.
    Note repeat() {
        const auto now = clock_();
        if (in_a_row_ == 0) {
            credit_ = capacity();
            updated_at_ = now;
        }
        ++in_a_row_;
        credit_ = std::min(capacity(), credit_ + (now - updated_at_));
        updated_at_ = now;
        bool write = false;
        if (records_.at_doubling) {
            write = (in_a_row_ & (in_a_row_ - 1)) == 0;
        } else if (credit_ >= records_.every) {
            credit_ -= records_.every;
            write = true;
        }
        if (!write) {
            ++left_out_;
            return {false, 0, in_a_row_};
        }
        return {true, std::exchange(left_out_, 0), in_a_row_};
    }

    // The run is over; how many it had (0: none was on).
    std::size_t end() {
        left_out_ = 0;
        return std::exchange(in_a_row_, 0);
    }

    bool running() const { return in_a_row_ > 0; }
    std::size_t in_a_row() const { return in_a_row_; }

    // The pause after the `n`-th repeat of a run (none after none).
    std::chrono::milliseconds pause_after(std::size_t n) const {
        if (n == 0) return std::chrono::milliseconds(0);
        auto pause = pauses_.first;
        // Doubling stops at the ceiling, long before the count could overflow.
        for (std::size_t i = 1; i < n && pause < pauses_.longest; ++i) pause *= 2;
        return std::min(pause, pauses_.longest);
    }
    std::chrono::milliseconds pause() const { return pause_after(in_a_row_); }

    TimePoint now() const { return clock_(); }

private:
    std::chrono::steady_clock::duration capacity() const {
        return records_.every * static_cast<std::chrono::milliseconds::rep>(records_.burst);
    }

    Records records_;
    Pauses pauses_;
    Clock clock_;
    std::size_t in_a_row_ = 0;
    std::size_t left_out_ = 0;
    std::chrono::steady_clock::duration credit_{};
    TimePoint updated_at_{};
};

}  // namespace trelvo
