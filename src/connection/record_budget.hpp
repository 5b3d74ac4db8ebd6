#pragma once
// Keeps the records that come with every message of the agent from filling
// the log when it floods the link: while it sends at a sane pace every
// message is written; beyond `burst` messages at once only `per_second` of
// them are, and the ones left out are counted and told with the next one
// that gets through.

#include <chrono>
#include <cstddef>
#include <mutex>

#include "base/repeat_run.hpp"

namespace trelvo::connection {

class RecordBudget {
public:
    using Clock = RepeatRun::Clock;

    struct Take {
        bool write = false;
        std::size_t left_out = 0;  // messages not written since the last one that was
    };

    RecordBudget(std::size_t burst, double per_second, Clock clock = nullptr)
        : run_({.burst = burst,
                .every = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::duration<double>(1.0 / per_second))},
               {}, std::move(clock)) {}

    // Messages are never a failure: the run goes on for the link's life.
    Take take() {
        std::lock_guard lock(mutex_);
        const auto note = run_.repeat();
        return {note.write, note.left_out};
    }

private:
    std::mutex mutex_;
    RepeatRun run_;
};

}  // namespace trelvo::connection
