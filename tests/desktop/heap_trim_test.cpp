// Freed heap memory is given back once the window's surfaces stop changing:
// once per quiet spell, at the latest after a bound while changes go on, and
// never when nothing changed. The trim runs on a worker, one at a time, and
// never holds up the main thread.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/qt/heap_trim.hpp"
#include "desktop/qt/process_events_until.hpp"
#include "log/capture.hpp"

using namespace std::chrono_literals;
using trelvo::desktop::qt::HeapTrim;
using trelvo::desktop::qt::testing::process_events_until;

namespace {

// Generous: a loaded machine may be slow to run the worker.
constexpr auto kLimit = 10s;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "heap_trim_test";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

struct Counted {
    std::atomic<int> trims = 0;
    HeapTrim trim{50ms, 300ms, [this] { ++trims; }};
};

// A trim that holds until the test opens the gate, noting how many ran at once.
struct Gated {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool gate_timed_out = false;
    int running = 0;
    int most_at_once = 0;
    int started = 0;
    int finished = 0;
    std::thread::id ran_on;

    void run() {
        std::unique_lock lock(mutex);
        ++started;
        most_at_once = std::max(most_at_once, ++running);
        ran_on = std::this_thread::get_id();
        opened.notify_all();
        if (!opened.wait_for(lock, kLimit, [this] { return open; })) gate_timed_out = true;
        --running;
        ++finished;
        opened.notify_all();
    }
    void let_go() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    template <class Pred>
    bool wait_for(Pred pred) {
        std::unique_lock lock(mutex);
        return opened.wait_for(lock, kLimit, [&] { return pred(*this); });
    }
};

}  // namespace

TEST(HeapTrim, TrimsOnceAfterABurstOfChangesGoesQuiet) {
    application();
    Counted c;
    for (int i = 0; i < 5; ++i) c.trim.surfaces_changed();
    EXPECT_EQ(c.trims, 0);
    ASSERT_TRUE(process_events_until([&] { return c.trims > 0; }, kLimit));
    process_events_until([] { return false; }, 150ms);
    EXPECT_EQ(c.trims, 1);
}

TEST(HeapTrim, ChangesThatGoOnAreTrimmedAtTheLatestAfterTheBound) {
    application();
    Counted c;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        c.trim.surfaces_changed();
        process_events_until([] { return false; }, 20ms);
    }
    // The bound passed while the changes went on; the quiet spell after them
    // may not have passed yet.
    EXPECT_TRUE(process_events_until([&] { return c.trims >= 1; }, kLimit));
}

TEST(HeapTrim, NothingChangedNothingTrimmed) {
    application();
    Counted c;
    process_events_until([] { return false; }, 200ms);
    EXPECT_EQ(c.trims, 0);
}

// With no bound, every change makes a trim due at once: the main thread must
// go on while the first one runs, and the ones asked for meanwhile become one.
TEST(HeapTrim, TrimsRunOneAtATimeOffTheMainThreadAndWhatWasAskedMeanwhileRunsOnce) {
    application();
    Gated gated;
    {
        HeapTrim trim{50ms, 0ms, [&] { gated.run(); }};
        trim.surfaces_changed();
        ASSERT_TRUE(gated.wait_for([](const Gated& g) { return g.started == 1; }));
        ASSERT_FALSE(gated.gate_timed_out) << "the change waited for its trim";
        for (int i = 0; i < 10; ++i) trim.surfaces_changed();
        gated.let_go();
        ASSERT_TRUE(gated.wait_for([](const Gated& g) { return g.finished == 2; }));
        process_events_until([] { return false; }, 150ms);
    }
    std::lock_guard lock(gated.mutex);
    EXPECT_FALSE(gated.gate_timed_out) << "a change waited for the trim under way";
    EXPECT_NE(gated.ran_on, std::this_thread::get_id());
    EXPECT_EQ(gated.most_at_once, 1);
    EXPECT_EQ(gated.started, 2);
}

TEST(HeapTrim, GoingAwayWaitsForTheTrimUnderWay) {
    application();
    Gated gated;
    std::thread opener;
    {
        HeapTrim trim{50ms, 0ms, [&] { gated.run(); }};
        trim.surfaces_changed();
        ASSERT_TRUE(gated.wait_for([](const Gated& g) { return g.started == 1; }));
        opener = std::thread([&] {
            std::this_thread::sleep_for(100ms);
            gated.let_go();
        });
    }
    opener.join();
    std::lock_guard lock(gated.mutex);
    EXPECT_EQ(gated.finished, 1);
    EXPECT_FALSE(gated.gate_timed_out);
}

// No thread for the worker: nothing is trimmed, the log says why, and the
// next change asks for a worker again.
TEST(HeapTrim, AWorkerThatCannotStartIsAnErrorAndTheNextChangeTriesAgain) {
    application();
    trelvo::log::Capture log;
    std::atomic<int> trims = 0;
    int refusals = 1;
    HeapTrim trim{50ms, 0ms, [&] { ++trims; },
                  [&](trelvo::platform::ThreadOptions options, std::function<void()> body)
                      -> trelvo::Result<trelvo::platform::Thread> {
                      if (refusals-- > 0) {
                          return trelvo::fail("cannot start the thread " + options.name + ": no threads left");
                      }
                      return trelvo::platform::start_thread(std::move(options), std::move(body));
                  }};
    trim.surfaces_changed();
    EXPECT_TRUE(log.contains(trelvo::log::Level::Error,
                             "Freed memory stays with the program for now: cannot start the thread heap-trim: no threads left"));
    process_events_until([] { return false; }, 100ms);
    EXPECT_EQ(trims, 0);

    trim.surfaces_changed();
    EXPECT_TRUE(process_events_until([&] { return trims == 1; }, kLimit));
}
