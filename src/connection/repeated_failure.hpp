#pragma once
// Keeps a run of identical failures from filling the log: the first one is
// written, repeats are only counted, and once per interval a summary with the
// count is written. A different failure starts a new run; a success ends the
// run and gives how many failures it had.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace trelvo::connection {

class RepeatedFailure {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // What to write for one failure: nothing, the failure itself (repeats
    // 0), or a summary of `repeats` failures alike since the last record.
    struct Note {
        bool write = false;
        std::size_t repeats = 0;
    };

    // An interval for runs that are only counted, never summed up.
    static constexpr std::chrono::milliseconds never =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max() / 2);

    explicit RepeatedFailure(std::chrono::milliseconds summary_interval, Clock clock = nullptr)
        : interval_(summary_interval), clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {}

    Note failed(std::string_view text) {
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        if (!failing_ || text != text_) {
            failing_ = true;
            text_ = text;
            unwritten_ = 0;
            total_ = 1;
            written_at_ = now;
            return {true, 0};
        }
        ++unwritten_;
        ++total_;
        if (now - written_at_ < interval_) return {false, 0};
        written_at_ = now;
        return {true, std::exchange(unwritten_, 0)};
    }

    // Ends the run; how many failures it had (0: there was none).
    std::size_t succeeded() {
        std::lock_guard lock(mutex_);
        failing_ = false;
        unwritten_ = 0;
        return std::exchange(total_, 0);
    }

    bool failing() const {
        std::lock_guard lock(mutex_);
        return failing_;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds interval_;
    Clock clock_;
    bool failing_ = false;
    std::string text_;
    std::size_t unwritten_ = 0;
    std::size_t total_ = 0;
    std::chrono::steady_clock::time_point written_at_;
};

}  // namespace trelvo::connection
