// The agent link's keep-alive thread cannot be started for a while: the
// program does not end; the failure is an ERROR (written once while it
// repeats), and the start is tried again after pauses that double, until a
// thread is had and the loop runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "lib/keep_alive_start.hpp"
#include "log/capture.hpp"

namespace {

using namespace std::chrono_literals;
using trelvo::lib::KeepAliveStart;
using trelvo::log::Level;

// Retries the test makes when it chooses, as the event loop would.
struct ManualLater {
    // Each pause handed to `later`, in call order, so the test can check that the pauses double.
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::function<void()>> retries;
    bool loop_running = true;

    // The returned callable captures `this`, so this ManualLater must outlive the KeepAliveStart
    // that holds it. Returning false while `loop_running` is off tells the caller the retry could
    // not be queued, and nothing is recorded.
    KeepAliveStart::Later later() {
        return [this](std::chrono::milliseconds pause, std::function<void()> retry) {
            if (!loop_running) return false;
            pauses.push_back(pause);
            retries.push_back(std::move(retry));
            return true;
        };
    }
    // Runs the oldest queued retry first (FIFO). It needs at least one retry queued, because
    // `front()` on an empty vector is undefined.
    void run_next() {
        auto retry = std::move(retries.front());
        retries.erase(retries.begin());
        retry();
    }
};

// Polls every 5 ms until a 10 s deadline, then checks once more so a condition that turned true
// right at the deadline still counts. This is needed because the loop runs on a detached thread.
bool wait_for(const std::function<bool()>& condition) {
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Counts only messages equal to `text`, so a message logged twice shows up as 2.
std::size_t count(const trelvo::log::Capture& capture, Level level, std::string_view text) {
    std::size_t n = 0;
    for (const auto& m : capture.messages(level))
        if (m == text) ++n;
    return n;
}

struct Starts {
    // Number of start attempts refused before the real `start_detached` is used.
    int refusals;
    std::atomic<bool> loop_ran = false;

    trelvo::platform::ThreadStarter starter() {
        return [this](trelvo::platform::ThreadOptions options, std::function<void()> body) -> trelvo::Result<void> {
            // Post-decrement: with Starts{3}, the calls see 3, 2 and 1 and fail; the fourth sees 0
            // and starts the thread.
            if (refusals-- > 0) return trelvo::fail("Resource temporarily unavailable (os error 11)");
            return trelvo::platform::start_detached(std::move(options), std::move(body));
        };
    }
    // Sets the atomic flag from the started thread; the test thread reads it through `wait_for`.
    std::function<void()> loop() {
        return [this] { loop_ran = true; };
    }
};

// Trace: start() is refused (pause 1s); retries 0 and 1 are refused (pauses 2s and 4s); retry 2
// succeeds. That gives three failures, three pauses, one ERROR for the repeated failure, and an
// INFO line counting 3 tries.
TEST(KeepAliveStart, AThreadThatCannotStartIsAnErrorAndTriedAgainAfterPausesThatDouble) {
    trelvo::log::Capture capture;
    Starts starts{3};
    ManualLater later;
    auto start = KeepAliveStart::make(starts.loop(), {.start_thread = starts.starter(),
                                                      .later = later.later(),
                                                      .pauses = {1s, 4s},
                                                      .summary = std::chrono::minutes(5)});
    start->start();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(start->started());
        ASSERT_EQ(later.retries.size(), 1u) << "try " << i;
        later.run_next();
    }
    EXPECT_TRUE(start->started());
    EXPECT_TRUE(wait_for([&] { return starts.loop_ran.load(); }));
    // After the successful start, no further retry is queued.
    EXPECT_TRUE(later.retries.empty());
    EXPECT_EQ(later.pauses, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
    EXPECT_EQ(count(capture, Level::Error, "Failed to start grpc manager: Resource temporarily unavailable (os error 11)"),
              1u);
    EXPECT_EQ(count(capture, Level::Info, "Started grpc manager after 3 failed tries"), 1u);
}

// Starts{1}: start() is refused and `later` reports no running loop, so nothing is queued.
// resume() then makes the try directly, and it succeeds.
TEST(KeepAliveStart, ATryThatCannotWaitForTheEventLoopIsMadeWhenItRuns) {
    trelvo::log::Capture capture;
    Starts starts{1};
    ManualLater later;
    later.loop_running = false;
    auto start = KeepAliveStart::make(starts.loop(), {.start_thread = starts.starter(), .later = later.later()});
    start->start();
    EXPECT_FALSE(start->started());
    later.loop_running = true;
    start->resume();
    EXPECT_TRUE(start->started());
    EXPECT_TRUE(wait_for([&] { return starts.loop_ran.load(); }));
    // A second resume() after success neither starts again nor queues a retry.
    start->resume();  // nothing waits any more
    EXPECT_TRUE(later.retries.empty());
}

}  // namespace
