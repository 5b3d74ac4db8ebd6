// The setup hook, hiding on focus loss, and the start-up handshake with the
// page, over the fake desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fake_desktop/fake_desktop.hpp"
#include "lib/app_setup.hpp"
#include "lib/handshake.hpp"
#include "log/capture.hpp"
#include "platform/activation_policy.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::desktop::RunEvent;
using trelvo::desktop::WindowEvent;
using trelvo::desktop::WindowEventKind;
using trelvo::fake_desktop::Emitted;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::log::Capture;
using trelvo::log::Level;
using trelvo::platform::ActivationPolicy;

const trelvo::Error kGone("gone away");

struct SetupCase {
    const char* label;
    bool has_main;
    bool policy_fails;
    bool behavior_fails;
    std::vector<std::string> main_calls;
    bool debug_line;
};

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.label; }

class Setup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(Setup, AlwaysSucceedsAndMakesAnAccessoryApplication) {
    const SetupCase& c = GetParam();
    auto runtime = std::make_shared<FakeRuntime>();
    auto main = runtime->add_window(c.has_main ? "main" : "other");
    main->behavior_bits = 0x4 | 0x80 | 0x2;  // bits that are already set stay set
    if (c.behavior_fails) main->collection_behavior_error = kGone;
    if (c.policy_fails) runtime->activation_policy_result = std::unexpected(kGone);

    Capture capture;
    EXPECT_TRUE(trelvo::lib::app_setup(AppHandle(runtime)));

    EXPECT_EQ(main->calls(), c.main_calls);
    EXPECT_EQ(main->handler_count(), c.has_main ? 1u : 0u);
    if (c.has_main && !c.behavior_fails) {
        EXPECT_EQ(main->behavior_bits, 0x4u | 0x80u | 0x112u);
    }
    EXPECT_EQ(runtime->activation_policy,
              c.policy_fails ? std::nullopt : std::optional(ActivationPolicy::Accessory));
    auto records = capture.records();
    ASSERT_EQ(records.size(), c.debug_line ? 1u : 0u);
    if (c.debug_line) {
        EXPECT_EQ(records[0].level, Level::Debug);
        EXPECT_EQ(records[0].target, "trelvo_lib::helpers::window_sizing");
        EXPECT_EQ(records[0].message, "Listening for scale factor changes is not supported on this platform.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Setup,
    ::testing::Values(
        SetupCase{"with_main", true, false, false,
                  {"on_window_event", "collection_behavior", "set_collection_behavior 0x196"}, true},
        SetupCase{"without_main", false, false, false, {}, false},
        SetupCase{"policy_refused", true, true, false,
                  {"on_window_event", "collection_behavior", "set_collection_behavior 0x196"}, true},
        SetupCase{"behavior_unreadable", true, false, true, {"on_window_event", "collection_behavior"}, true},
        SetupCase{"without_main_policy_refused", false, true, false, {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct BlurCase {
    WindowEventKind kind;
    bool hides;
};

void PrintTo(const BlurCase& c, std::ostream* os) { *os << static_cast<int>(c.kind); }

class HideOnBlur : public ::testing::TestWithParam<BlurCase> {};

TEST_P(HideOnBlur, HidesOnlyWhenTheFocusIsLost) {
    auto runtime = std::make_shared<FakeRuntime>();
    auto main = runtime->add_window("main");
    ASSERT_TRUE(trelvo::lib::app_setup(AppHandle(runtime)));
    main->visible = true;
    main->clear_calls();

    main->fire(WindowEvent{GetParam().kind});

    EXPECT_EQ(main->visible, !GetParam().hides);
    EXPECT_EQ(main->calls(), GetParam().hides ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Events, HideOnBlur,
                         ::testing::Values(BlurCase{WindowEventKind::FocusLost, true},
                                           BlurCase{WindowEventKind::FocusGained, false},
                                           BlurCase{WindowEventKind::Moved, false},
                                           BlurCase{WindowEventKind::Resized, false},
                                           BlurCase{WindowEventKind::ScaleFactorChanged, false},
                                           BlurCase{WindowEventKind::CloseRequested, false}),
                         [](const auto& info) { return std::string(trelvo::desktop::to_string(info.param.kind)); });

TEST(HideOnBlurFailures, AFailedHideIsLoggedAndAMissingWindowIgnored) {
    auto runtime = std::make_shared<FakeRuntime>();
    auto main = runtime->add_window("main");
    ASSERT_TRUE(trelvo::lib::app_setup(AppHandle(runtime)));
    main->visible = true;
    main->hide_result = std::unexpected(kGone);

    Capture capture;
    main->fire(WindowEvent{WindowEventKind::FocusLost});
    EXPECT_TRUE(main->visible);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].target, "trelvo_lib");
    EXPECT_EQ(capture.messages(Level::Error), std::vector<std::string>{"Failed to hide window: gone away"});

    capture.clear();
    runtime->remove_window("main");
    main->clear_calls();
    main->fire(WindowEvent{WindowEventKind::FocusLost});
    EXPECT_TRUE(main->calls().empty());
    EXPECT_TRUE(capture.records().empty());
}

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
    Capture capture;

    trelvo::lib::on_run_event(app, RunEvent::Exit, forwarding.operations());
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 0u);
    EXPECT_TRUE(capture.records().empty());

    trelvo::lib::on_run_event(app, RunEvent::Ready, forwarding.operations());
    EXPECT_EQ(capture.messages(Level::Info), std::vector<std::string>{"App is ready. Waiting for frontend..."});
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 1u);

    // Other events, and the page's data, do not start anything.
    runtime->deliver("notification", "[]");
    runtime->deliver("frontend-ready-not", "null");
    EXPECT_EQ(runtime->pending_tasks(), 0u);

    runtime->deliver("frontend-ready", R"({"any":"payload"})");
    runtime->deliver("frontend-ready", "null");
    EXPECT_EQ(runtime->listener_count("frontend-ready"), 0u);
    EXPECT_TRUE(forwarding.started.empty()) << "the operations run as tasks, not inside the listener";
    EXPECT_EQ(runtime->run_tasks(), 3u);
    EXPECT_EQ(forwarding.started, (std::vector<std::string>{"notifications", "commands", "health"}));
    EXPECT_EQ(runtime->emitted(),
              (std::vector<Emitted>{{"notifications", "null"}, {"commands", "null"}, {"health", "null"}}));

    EXPECT_EQ(capture.messages(Level::Info), (std::vector<std::string>{"App is ready. Waiting for frontend...",
                                                                       "Frontend ready, starting all forwarding"}));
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
    trelvo::lib::on_run_event(AppHandle(runtime), RunEvent::Ready, forwarding.operations());
    Capture capture;
    runtime->deliver("frontend-ready");
    EXPECT_EQ(forwarding.started.size(), 3u);
    EXPECT_TRUE(capture.messages(Level::Error).empty());
}

}  // namespace
