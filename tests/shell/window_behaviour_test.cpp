// The setup hook and hiding on focus loss, over the fake desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_desktop/fake_desktop.hpp"
#include "lib/app_setup.hpp"
#include "log/capture.hpp"
#include "platform/activation_policy.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::desktop::RunEvent;
using trelvo::desktop::WindowEvent;
using trelvo::desktop::WindowEventKind;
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

// The application holds the window, the window its handler: were the handler
// to hold the application, neither would ever be freed.
TEST(HideOnBlurFailures, TheHandlerDoesNotKeepTheApplicationAlive) {
    auto runtime = std::make_shared<FakeRuntime>();
    auto main = runtime->add_window("main");
    ASSERT_TRUE(trelvo::lib::app_setup(AppHandle(runtime)));
    ASSERT_EQ(main->handler_count(), 1u);
    std::weak_ptr<FakeRuntime> alive = runtime;

    runtime.reset();
    EXPECT_TRUE(alive.expired());
    main->visible = true;
    main->clear_calls();
    main->fire(WindowEvent{WindowEventKind::FocusLost});
    EXPECT_TRUE(main->calls().empty()) << "a handler outliving its application does nothing";
}

}  // namespace
