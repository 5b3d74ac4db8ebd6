// The start-up handshake with the page over the fake desktop: forwarding
// starts once, and a page loaded anew gets the latest of each event.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_desktop/fake_desktop.hpp"
#include "lib/handshake.hpp"
#include "log/capture.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::desktop::RunEvent;
using trelvo::fake_desktop::Emitted;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::lib::LatestEvents;
using trelvo::log::Capture;
using trelvo::log::Level;

// Forwarding operations that record when they start and end as scripted.
struct FakeForwarding {
    std::vector<std::string> started;
    std::optional<std::string> failure;  // each operation ends with it; none: emits and ends quietly

    trelvo::lib::Forwarding operations() {
        auto op = [this](std::string name) {
            return [this, name](trelvo::desktop::Emitter& emitter) -> trelvo::Result<void> {
                started.push_back(name);
                (void)emitter.emit(name, "null");
                if (failure) return trelvo::fail(*failure + " (" + name + ")");
                return {};
            };
        };
        return {op("notifications"), op("commands"), op("health")};
    }
};

TEST(Handshake, ForwardingStartsOnceAfterTheFirstFrontendReady) {
    auto runtime = std::make_shared<FakeRuntime>();
    AppHandle app(runtime);
    FakeForwarding forwarding;
    forwarding.failure = "Failed to emit";
    LatestEvents latest;
    Capture capture;

    trelvo::lib::on_run_event(app, RunEvent::Exit, forwarding.operations(), latest);
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 0u);
    EXPECT_TRUE(capture.records().empty());

    trelvo::lib::on_run_event(app, RunEvent::Ready, forwarding.operations(), latest);
    EXPECT_EQ(capture.messages(Level::Info), std::vector<std::string>{"App is ready. Waiting for frontend..."});
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 1u);

    // Other events, and the page's data, do not start anything.
    runtime->deliver("notification", "[]");
    runtime->deliver("frontend-ready-not", "null");
    EXPECT_EQ(runtime->pending_tasks(), 0u);

    // The second, as from a page loaded anew, starts nothing more; it is still heard.
    runtime->deliver("frontend-ready", R"({"any":"payload"})");
    runtime->deliver("frontend-ready", "null");
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 1u);
    EXPECT_TRUE(forwarding.started.empty()) << "the operations run as tasks, not inside the listener";
    EXPECT_EQ(runtime->run_tasks(), 3u);
    EXPECT_EQ(forwarding.started, (std::vector<std::string>{"notifications", "commands", "health"}));
    EXPECT_EQ(runtime->emitted(),
              (std::vector<Emitted>{{"notifications", "null"}, {"commands", "null"}, {"health", "null"}}));

    EXPECT_EQ(capture.messages(Level::Info),
              (std::vector<std::string>{
                  "App is ready. Waiting for frontend...", "Frontend ready, starting all forwarding",
                  "Frontend ready again, forwarding runs on; sent the page the latest of 0 events"}));
    // Each failed operation leaves one ERROR record carrying its text.
    auto errors = capture.messages(Level::Error);
    ASSERT_EQ(errors.size(), 3u);
    for (const char* name : {"notifications", "commands", "health"}) {
        auto expected = std::string("Failed to emit (") + name + ")";
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& e) { return e.find(expected) != std::string::npos; }),
                  1)
            << name;
    }
}

TEST(Handshake, AnOperationThatEndsWithoutFailureLogsNothing) {
    auto runtime = std::make_shared<FakeRuntime>();
    runtime->run_tasks_inline = true;
    FakeForwarding forwarding;
    LatestEvents latest;
    trelvo::lib::on_run_event(AppHandle(runtime), RunEvent::Ready, forwarding.operations(), latest);
    Capture capture;
    runtime->deliver("frontend-ready");
    EXPECT_EQ(forwarding.started.size(), 3u);
    EXPECT_TRUE(capture.messages(Level::Error).empty());
}

// Forwarding operations that send scripted events, in order, as the agent
// link would, and then end quietly.
struct ScriptedForwarding {
    using Events = std::vector<Emitted>;
    Events notifications, commands, health;
    int started = 0;

    trelvo::lib::Forwarding operations() {
        auto op = [this](const Events& events) {
            return [this, &events](trelvo::desktop::Emitter& emitter) -> trelvo::Result<void> {
                ++started;
                for (const auto& e : events) {
                    if (auto sent = emitter.emit(e.event, e.payload); !sent) return sent;
                }
                return {};
            };
        };
        return {op(notifications), op(commands), op(health)};
    }
};

std::string batch(const std::string& id, bool reminder) {
    return R"({"notifications":[{"id":")" + id + R"(","title":"RestartRequired"}],"should_display_reminder":)" +
           (reminder ? "true" : "false") + "}";
}

std::vector<Emitted> since(const FakeRuntime& runtime, std::size_t from) {
    auto all = runtime.emitted();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

TEST(Handshake, APageLoadedAnewGetsTheLatestOfEachEventAndForwardingIsNotStartedAgain) {
    auto runtime = std::make_shared<FakeRuntime>();
    AppHandle app(runtime);
    ScriptedForwarding forwarding;
    forwarding.notifications = {{"notification", batch("a", false)}, {"notification", batch("b", false)}};
    forwarding.commands = {{"set-branding-message", R"("A")"},
                           {"set-tray-tooltip", R"("T")"},
                           {"set-branding-message", R"("B")"}};
    forwarding.health = {{"health", R"({"healthy":true,"version":"1.0","error":null})"}};
    LatestEvents latest;
    Capture capture;

    trelvo::lib::on_run_event(app, RunEvent::Ready, forwarding.operations(), latest);
    runtime->deliver("frontend-ready");
    EXPECT_EQ(runtime->run_tasks(), 3u);
    const auto forwarded = runtime->emitted().size();
    EXPECT_EQ(forwarded, 6u);

    runtime->deliver("frontend-ready");
    EXPECT_EQ(runtime->pending_tasks(), 0u);
    EXPECT_EQ(forwarding.started, 3);
    // Each name once, with its latest payload, in the order they were last sent.
    EXPECT_EQ(since(*runtime, forwarded), (std::vector<Emitted>{{"notification", batch("b", false)},
                                                                {"set-tray-tooltip", R"("T")"},
                                                                {"set-branding-message", R"("B")"},
                                                                {"health", forwarding.health[0].payload}}));

    // Every later load is served the same way.
    runtime->deliver("frontend-ready");
    EXPECT_EQ(since(*runtime, forwarded).size(), 8u);
    auto info = capture.messages(Level::Info);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Frontend ready, starting all forwarding"), 1);
    EXPECT_EQ(std::count(info.begin(), info.end(),
                         "Frontend ready again, forwarding runs on; sent the page the latest of 4 events"),
              2);
}

// Whether the batch sent to a page loaded anew pops the window up: only when
// no reminder was shown since that batch asked for one. Steps: "ask" a batch
// asking for a reminder, "quiet" one that does not, "empty" an empty batch
// that asks, "shown" the page popped the window up.
struct ReminderCase {
    const char* name;
    std::vector<std::string> steps;
    bool pops_up;
};

void PrintTo(const ReminderCase& c, std::ostream* os) { *os << c.name; }

class ReplayedReminder : public ::testing::TestWithParam<ReminderCase> {};

TEST_P(ReplayedReminder, OnlyWhenNotShownYet) {
    auto runtime = std::make_shared<FakeRuntime>();
    AppHandle app(runtime);
    LatestEvents latest;
    LatestEvents::Recorder forwarder(latest, app);
    std::string last;
    for (const auto& step : GetParam().steps) {
        if (step == "shown") {
            latest.reminder_shown();
            continue;
        }
        last = step == "empty" ? R"({"notifications":[],"should_display_reminder":true})"
                               : batch("n-" + std::to_string(runtime->emitted().size()), step == "ask");
        ASSERT_TRUE(forwarder.emit("notification", last));
    }
    const auto before = runtime->emitted().size();
    trelvo::lib::on_frontend_ready_again(app, latest);
    auto replayed = since(*runtime, before);
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].event, "notification");
    std::string expected = last;
    if (!GetParam().pops_up) {
        // Only the flag changes; the batch and its key order stay as sent.
        auto at = expected.find(R"("should_display_reminder":true)");
        if (at != std::string::npos) expected.replace(at, 30, R"("should_display_reminder":false)");
    }
    EXPECT_EQ(replayed[0].payload, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, ReplayedReminder,
    ::testing::Values(ReminderCase{"a_batch_the_window_popped_up_for", {"ask", "shown"}, false},
                      ReminderCase{"a_batch_that_came_while_the_page_was_away", {"ask"}, true},
                      ReminderCase{"a_newer_batch_after_a_shown_one", {"ask", "shown", "ask"}, true},
                      ReminderCase{"a_quiet_batch_after_a_shown_one", {"ask", "shown", "quiet"}, false},
                      ReminderCase{"a_quiet_batch_after_one_not_shown", {"ask", "quiet"}, false},
                      ReminderCase{"an_empty_batch_never_pops_up", {"empty"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where events go, in order; its first emit runs `during_first` before it.
class SlowTarget : public trelvo::desktop::Emitter {
public:
    std::function<void()> during_first;
    trelvo::Result<void> emit(std::string_view event, std::string payload) override {
        if (auto hook = std::exchange(during_first, nullptr)) hook();
        std::lock_guard lock(mutex_);
        seen_.push_back({std::string(event), std::move(payload)});
        return {};
    }
    std::vector<Emitted> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<Emitted> seen_;
};

// A batch forwarded while the latest state is being sent to a new page must
// come after it, or the page would end on the older batch.
TEST(Handshake, ABatchForwardedDuringTheReplayIsNotOvertakenByTheOlderOne) {
    SlowTarget target;
    LatestEvents latest;
    LatestEvents::Recorder forwarder(latest, target);
    ASSERT_TRUE(forwarder.emit("notification", batch("old", false)));

    std::thread newer;
    target.during_first = [&] {
        newer = std::thread([&] { (void)forwarder.emit("notification", batch("new", false)); });
        // Room for the forwarder to get in first, were it let.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    ASSERT_EQ(latest.replay(target), trelvo::Result<std::size_t>(1));
    newer.join();
    EXPECT_EQ(target.seen(), (std::vector<Emitted>{{"notification", batch("old", false)},
                                                   {"notification", batch("old", false)},
                                                   {"notification", batch("new", false)}}));
}

TEST(Handshake, AFailedReplayIsLoggedAndTheNextPageLoadIsServed) {
    auto runtime = std::make_shared<FakeRuntime>();
    runtime->run_tasks_inline = true;
    AppHandle app(runtime);
    ScriptedForwarding forwarding;
    forwarding.commands = {{"set-branding-message", R"("IT")"}};
    LatestEvents latest;
    trelvo::lib::on_run_event(app, RunEvent::Ready, forwarding.operations(), latest);
    runtime->deliver("frontend-ready");

    Capture capture;
    runtime->emit_result = trelvo::fail("the application is not running");
    runtime->deliver("frontend-ready");
    EXPECT_EQ(capture.messages(Level::Error),
              std::vector<std::string>{
                  "Frontend ready again, but sending it the latest state failed: the application is not running"});

    runtime->emit_result = {};
    const auto before = runtime->emitted().size();
    runtime->deliver("frontend-ready");
    EXPECT_EQ(since(*runtime, before), (std::vector<Emitted>{{"set-branding-message", R"("IT")"}}));
}

}  // namespace
