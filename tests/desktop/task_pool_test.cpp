// The worker pool: a full queue and a thread that cannot start are answers
// the caller can pass on, never a pile-up or an abort; tasks all run, on no
// more threads than allowed, and an exception stays inside its task.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/answer.hpp"
#include "desktop/task_pool.hpp"

namespace trelvo::desktop {
namespace {

using namespace std::chrono_literals;

// Generous: the machine may be loaded.
constexpr auto kWait = 30s;

// Holds every task that enters it until opened.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait_inside(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return inside_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

// Counts finished tasks and lets a test wait for a number of them.
class Done {
public:
    void one() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool wait_for(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TaskPool::Options options(std::size_t workers, std::size_t queued) {
    TaskPool::Options o;
    o.name = "test";
    o.workers = workers;
    o.queued = queued;
    return o;
}

TEST(TaskPool, RunsEveryTaskOnNoMoreThreadsThanAllowed) {
    std::atomic<int> started{0};
    auto o = options(3, 100);
    o.start_thread = [&](std::function<void()> body) {
        ++started;
        return TaskPool::start_detached(std::move(body));
    };
    TaskPool pool(std::move(o));
    Done done;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(pool.submit([&] {
            int now = ++running;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(1ms);
            --running;
            done.one();
        }));
    }
    ASSERT_TRUE(done.wait_for(60));
    EXPECT_LE(started.load(), 3);
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(pool.workers(), 3u);
}

// Two workers held, two tasks waiting: the next one is refused with a text
// that says why; once the workers are free, every accepted task runs.
TEST(TaskPool, AFullQueueRefusesWithAReason) {
    TaskPool pool(options(2, 2));
    Gate gate;
    Done done;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.submit([&] {
            gate.pass();
            done.one();
        }));
    }
    ASSERT_TRUE(gate.wait_inside(2));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.submit([&] { done.one(); }));
    EXPECT_EQ(pool.waiting(), 2u);

    bool ran = false;
    auto refused = pool.submit([&] { ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the test pool is busy: 2 tasks are already waiting; try again later");

    gate.open();
    ASSERT_TRUE(done.wait_for(4));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(pool.submit([&] { done.one(); }));
    EXPECT_TRUE(done.wait_for(5));
}

struct StartCase {
    const char* name;
    int threads_that_start;  // before every further start fails
    bool accepted;           // the second task
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ThreadsThatFail : public ::testing::TestWithParam<StartCase> {};

// With no worker at all a task cannot run, and says so; with one running,
// the task waits for it.
TEST_P(ThreadsThatFail, AreAnAnswerNotAnAbort) {
    const StartCase& c = GetParam();
    std::atomic<int> left{c.threads_that_start};
    auto o = options(4, 8);
    o.start_thread = [&](std::function<void()> body) -> Result<void> {
        if (left-- <= 0) return fail("Resource temporarily unavailable");
        return TaskPool::start_detached(std::move(body));
    };
    TaskPool pool(std::move(o));
    Gate gate;
    Done done;
    auto first = pool.submit([&] {
        gate.pass();
        done.one();
    });
    if (c.threads_that_start == 0) {
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().message, "could not start a worker of the test pool: Resource temporarily unavailable");
        EXPECT_EQ(pool.waiting(), 0u);
        return;
    }
    ASSERT_TRUE(first);
    ASSERT_TRUE(gate.wait_inside(1));
    auto second = pool.submit([&] { done.one(); });
    EXPECT_EQ(second.has_value(), c.accepted);
    gate.open();
    EXPECT_TRUE(done.wait_for(c.accepted ? 2 : 1));
}

INSTANTIATE_TEST_SUITE_P(Starts, ThreadsThatFail,
                         ::testing::Values(StartCase{"none_starts", 0, false}, StartCase{"one_starts", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The call a throwing task was to answer is rejected, once: the answer goes
// with the task.
TEST(TaskPool, AnExceptionIsReportedTheCallRejectedAndTheWorkerGoesOn) {
    std::mutex mutex;
    std::vector<std::string> reports;
    std::vector<std::string> answers;
    auto o = options(1, 8);
    o.report_failure = [&](std::string_view what) {
        std::lock_guard lock(mutex);
        reports.emplace_back(what);
    };
    auto answer = [&] {
        return Answer([&](bool ok, std::string text) {
            std::lock_guard lock(mutex);
            answers.push_back((ok ? "resolved " : "rejected ") + text);
        });
    };
    TaskPool pool(std::move(o));
    Done done;
    ASSERT_TRUE(pool.submit([a = answer()] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(pool.submit([a = answer()] { throw 42; }));
    ASSERT_TRUE(pool.submit([&] { done.one(); }));
    ASSERT_TRUE(done.wait_for(1));
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports, (std::vector<std::string>{"boom", "an unknown exception"}));
    EXPECT_EQ(answers, (std::vector<std::string>(2, std::string("rejected ") + kAnswerDropped)));
    EXPECT_EQ(pool.workers(), 1u);
}

// Waiting tasks go with the pool; what they hold is released, unrun.
TEST(TaskPool, APoolThatGoesDropsWhatWaits) {
    Gate gate;
    Done done;
    auto held = std::make_shared<int>(0);
    bool ran = false;
    {
        TaskPool pool(options(1, 4));
        ASSERT_TRUE(pool.submit([&] {
            gate.pass();
            done.one();
        }));
        ASSERT_TRUE(gate.wait_inside(1));
        ASSERT_TRUE(pool.submit([held, &ran] { ran = true; }));
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_EQ(held.use_count(), 1);
    gate.open();
    ASSERT_TRUE(done.wait_for(1));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace trelvo::desktop
