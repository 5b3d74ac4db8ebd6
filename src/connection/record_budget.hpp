#pragma once
// Keeps the records that come with every message of the agent from filling
// the log when it floods the link: while it sends at a sane pace every
// message is written; beyond `burst` messages at once only `per_second` of
// them are, and the ones left out are counted and told with the next one
// that gets through.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace trelvo::connection {

class RecordBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Take {
        bool write = false;
        std::size_t left_out = 0;  // messages not written since the last one that was
    };

    RecordBudget(std::size_t burst, double per_second, Clock clock = nullptr)
        : burst_(static_cast<double>(burst)),
          per_second_(per_second),
          clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)),
          tokens_(burst_),
          filled_at_(clock_()) {}

    Take take() {
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        const std::chrono::duration<double> since = now - filled_at_;
        tokens_ = std::min(burst_, tokens_ + since.count() * per_second_);
        filled_at_ = now;
        if (tokens_ < 1.0) {
            ++left_out_;
            return {};
        }
        tokens_ -= 1.0;
        return {true, std::exchange(left_out_, 0)};
    }

private:
    std::mutex mutex_;
    double burst_;
    double per_second_;
    Clock clock_;
    double tokens_;
    std::chrono::steady_clock::time_point filled_at_;
    std::size_t left_out_ = 0;
};

}  // namespace trelvo::connection
