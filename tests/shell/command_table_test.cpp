// The page's command table, called as the framework calls it: names, argument
// decoding, bodies on the main thread versus tasks, and the waits for the icon.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_defaults.hpp"
#include "fake_desktop/call_probe.hpp"
#include "fake_desktop/fake_desktop.hpp"
#include "lib/command_table.hpp"
#include "log/capture.hpp"

#include "command_table_fixture.hpp"

namespace {

using namespace command_table_test;
using trelvo::fake_desktop::Emitted;
using trelvo::log::Capture;
using trelvo::log::Level;

enum class Runs { Inline, AsTask, NotHandled };

struct CallCase {
    const char* label;
    const char* command;
    const char* arguments;
    Runs runs;
    // The JSON answer, or for a rejection the argument key its text must name.
    const char* result;
    const char* rejected_key;
    std::vector<std::string> main_calls;  // what the body did to the window `main`
    bool theme_event;                     // "is_dark_themed" sent after the body
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.label; }

const char* const kLight = "/Library/Application Support/Brevint/icons/notification_light.png";
const char* const kDark = "/Library/Application Support/Brevint/icons/notification_dark.png";

std::vector<CallCase> call_cases() {
    return {
        // Names are compared whole and byte for byte.
        {"unknown_name", "get_version", "{}", Runs::NotHandled, nullptr, nullptr, {}, false},
        {"name_in_other_case", "Resize_window", R"({"width":340,"height":512})", Runs::NotHandled, nullptr, nullptr, {}, false},
        {"name_with_blank", "get_demo_mode ", "{}", Runs::NotHandled, nullptr, nullptr, {}, false},
        {"name_in_capitals", "GET_DEMO_MODE", "{}", Runs::NotHandled, nullptr, nullptr, {}, false},

        // resize_window: numbers of either JSON kind; the body ends with the appearance event.
        {"resize_integers", "resize_window", R"({"width":340,"height":512})", Runs::Inline, "null", nullptr,
         {"set_size 340x512", "set_position 0,0"}, true},
        {"resize_fractions", "resize_window", R"({"width":340.0,"height":512.4})", Runs::Inline, "null", nullptr,
         {"set_size 340x512", "set_position 0,0"}, true},
        {"resize_extra_key_ignored", "resize_window", R"({"height":512,"width":340,"scale":2})", Runs::Inline, "null",
         nullptr, {"set_size 340x512", "set_position 0,0"}, true},
        {"resize_width_as_text", "resize_window", R"({"width":"340","height":512})", Runs::Inline, nullptr, "width", {}, false},
        {"resize_height_missing", "resize_window", R"({"width":340})", Runs::Inline, nullptr, "height", {}, false},
        {"resize_both_bad_names_first", "resize_window", R"({"height":"x"})", Runs::Inline, nullptr, "width", {}, false},
        {"resize_height_null", "resize_window", R"({"width":340,"height":null})", Runs::Inline, nullptr, "height", {}, false},
        {"resize_arguments_not_object", "resize_window", "[340,512]", Runs::Inline, nullptr, "width", {}, false},
        {"resize_key_in_other_case", "resize_window", R"({"Width":340,"height":512})", Runs::Inline, nullptr, "width", {}, false},

        // display_reminder and the appearance query take no arguments; the query waits for a
        // child process, on a worker.
        {"display_reminder", "display_reminder", "{}", Runs::Inline, "null", nullptr,
         {"set_position 0,0", "show", "set_focus"}, false},
        {"check_is_dark_themed", "check_is_dark_themed", "{}", Runs::AsTask, "true", nullptr, {}, false},

        // get_tray_icon_path: the two names, the object form, nothing else.
        {"icon_light", "get_tray_icon_path", R"({"iconType":"Light"})", Runs::Inline, "", nullptr, {}, false},
        {"icon_dark", "get_tray_icon_path", R"({"iconType":"Dark"})", Runs::Inline, "", nullptr, {}, false},
        {"icon_object_form", "get_tray_icon_path", R"({"iconType":{"Dark":null}})", Runs::Inline, "", nullptr, {}, false},
        {"icon_lower_case", "get_tray_icon_path", R"({"iconType":"dark"})", Runs::Inline, nullptr, "iconType", {}, false},
        {"icon_object_with_value", "get_tray_icon_path", R"({"iconType":{"Dark":1}})", Runs::Inline, nullptr, "iconType", {}, false},
        {"icon_number", "get_tray_icon_path", R"({"iconType":1})", Runs::Inline, nullptr, "iconType", {}, false},
        {"icon_missing", "get_tray_icon_path", "{}", Runs::Inline, nullptr, "iconType", {}, false},

        // log_frontend_message: two texts.
        {"log_line", "log_frontend_message", R"({"level":"log","message":"hello"})", Runs::Inline, "null", nullptr, {}, false},
        {"log_message_missing", "log_frontend_message", R"({"level":"log"})", Runs::Inline, nullptr, "message", {}, false},
        {"log_level_number", "log_frontend_message", R"({"level":1,"message":"x"})", Runs::Inline, nullptr, "level", {}, false},

        // Task commands answer from the task they start.
        {"demo_mode", "get_demo_mode", "{}", Runs::AsTask, "false", nullptr, {}, false},
        {"dismiss", "dismiss_notification", R"({"notificationId":"n-\"1\""})", Runs::AsTask, R"("n-\"1\"")", nullptr, {}, false},
        {"dismiss_id_missing", "dismiss_notification", "{}", Runs::AsTask, nullptr, "notificationId", {}, false},
        {"dismiss_id_number", "dismiss_notification", R"({"notificationId":7})", Runs::AsTask, nullptr, "notificationId", {}, false},
        {"latest_notifications", "get_latest_notifications", "{}", Runs::AsTask, R"([{"id":"n-1"}])", nullptr, {}, false},
        {"latest_health", "get_latest_health", "{}", Runs::AsTask, R"({"healthy":true,"version":"1.2.3","error":null})",
         nullptr, {}, false},
    };
}

class CommandCalls : public CommandTable, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CommandCalls, AreDecodedRunAndAnswered) {
    const CallCase& c = GetParam();
    main_->clear_calls();

    bool handled = call(c.command, c.arguments);

    if (c.runs == Runs::NotHandled) {
        EXPECT_FALSE(handled);
        EXPECT_EQ(probe_->rejection(), trelvo::desktop::command_not_found(c.command));
        EXPECT_EQ(runtime_->pending_tasks(), 0u);
        EXPECT_TRUE(main_->calls().empty());
        return;
    }
    ASSERT_TRUE(handled);
    if (c.runs == Runs::AsTask) {
        EXPECT_FALSE(probe_->answer()) << "a task command answers from its task, after the table returned";
        ASSERT_EQ(runtime_->pending_tasks(), 1u);
        runtime_->run_tasks();
    } else {
        EXPECT_EQ(runtime_->pending_tasks(), 0u);
    }

    ASSERT_EQ(probe_->answers().size(), 1u);
    if (c.rejected_key != nullptr) {
        auto text = probe_->rejection();
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(std::string("`") + c.command + "`"), std::string::npos) << *text;
        EXPECT_NE(text->find(std::string("`") + c.rejected_key + "`"), std::string::npos) << *text;
    } else if (std::string(c.command) == "get_tray_icon_path") {
        bool dark = std::string(c.arguments).find("Dark") != std::string::npos;
        EXPECT_EQ(probe_->result(), nlohmann::json(dark ? kDark : kLight).dump());
    } else {
        EXPECT_EQ(probe_->result(), c.result);
    }

    std::vector<std::string> body_calls;
    for (const auto& entry : main_->calls())
        if (entry != "outer_size") body_calls.push_back(entry);
    EXPECT_EQ(body_calls, c.main_calls);
    bool theme_sent = false;
    for (const auto& e : runtime_->emitted()) theme_sent |= e == Emitted{"is_dark_themed", "true"};
    EXPECT_EQ(theme_sent, c.theme_event);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandCalls, ::testing::ValuesIn(call_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

struct ReasonCase {
    const char* label;
    std::string arguments;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.label; }

class UndecodableArguments : public CommandTable, public ::testing::WithParamInterface<ReasonCase> {};

// Text that is not a JSON object at all says why, and hostile nesting is
// refused before anything walks it.
TEST_P(UndecodableArguments, AreRejectedWithTheParsersReason) {
    ASSERT_TRUE(call("resize_window", GetParam().arguments));
    auto text = probe_->rejection();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("`width` of command `resize_window`"), std::string::npos) << *text;
    EXPECT_NE(text->find(GetParam().reason), std::string::npos) << *text;
    EXPECT_TRUE(main_->calls().empty());
}

std::string deep_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Texts, UndecodableArguments,
    ::testing::Values(ReasonCase{"number_overflow", R"({"width":1e400,"height":1})", "number overflow parsing '1e400'"},
                      ReasonCase{"truncated", R"({"width":340,)", "not valid JSON: parse error"},
                      ReasonCase{"array", "[340,512]", "the arguments are not a JSON object"},
                      ReasonCase{"deep_nesting", R"({"width":)" + deep_arrays(100000) + "}", "nested deeper than 256 levels"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CommandTable, DismissPassesTheIdOnOrRejectsWithTheAgentsError) {
    ASSERT_TRUE(call("dismiss_notification", R"({"notificationId":"abc"})"));
    runtime_->run_tasks();
    EXPECT_EQ(probe_->result(), R"("abc")");

    agent_.fail_dismiss = true;
    ASSERT_TRUE(call("dismiss_notification", R"({"notificationId":"def"})"));
    runtime_->run_tasks();
    EXPECT_EQ(probe_->rejection(), "Failed to accept notification: agent unreachable");

    ASSERT_TRUE(call("dismiss_notification", R"({"id":"ghi"})"));
    runtime_->run_tasks();
    EXPECT_TRUE(probe_->rejection());
    EXPECT_EQ(agent_.dismissed, (std::vector<std::string>{"abc", "def"})) << "a call that fails to decode never reaches the agent";
}

// A pool that takes no more work answers the call with its reason; the body
// never runs, so the agent hears nothing.
TEST_F(CommandTable, ATaskThePoolRefusesIsRejectedWithItsReason) {
    runtime_->run_task_result = trelvo::fail("the task pool is busy: 32 tasks are already waiting; try again later");
    for (const char* name : {"dismiss_notification", "get_demo_mode", "get_latest_notifications", "get_latest_health"}) {
        ASSERT_TRUE(call(name, R"({"notificationId":"abc"})")) << name;
        EXPECT_EQ(probe_->rejection(), "the task pool is busy: 32 tasks are already waiting; try again later") << name;
        EXPECT_EQ(runtime_->pending_tasks(), 0u);
    }
    EXPECT_TRUE(agent_.dismissed.empty());
}

// A tray host may show the icon long after it took it (a busy login, a host
// that starts late). The window is sized, placed and shown only once the icon
// has its place, and the caller (the main thread) does not wait for that. The
// resize answers once it has placed the window, so a page that shows the
// window after it shows it under the icon; the reminder answers at once, and
// the reminders that come while one waits pop the window up once.
TEST_F(CommandTable, PlacingWaitsForTheIconsPlace) {
    auto tray = runtime_->add_tray("tray");
    tray->rect_result = std::optional(trelvo::desktop::Rect{trelvo::desktop::PhysicalPosition<int32_t>{1000, 0},
                                                            trelvo::desktop::PhysicalSize<uint32_t>{24, 24}});
    tray->hold_placement();
    main_->size = {340, 512};
    main_->clear_calls();

    auto resize = std::make_unique<CallProbe>();
    ASSERT_TRUE(dispatch_command(AppHandle(runtime_), resize->call("resize_window", R"({"width":340,"height":512})"),
                                 agent_.commands()));
    resize->finish(true);
    EXPECT_FALSE(resize->answer()) << "resize_window answered before the window was placed";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(call("display_reminder", "{}"));
        EXPECT_EQ(probe_->result(), "null") << "reminder " << i << " waited to answer";
    }
    EXPECT_TRUE(main_->calls().empty()) << "the window was touched before the icon had its place";

    tray->release_placement();
    EXPECT_EQ(resize->result(), "null");
    std::vector<std::string> body_calls;
    for (const auto& entry : main_->calls())
        if (entry != "outer_size") body_calls.push_back(entry);
    EXPECT_EQ(body_calls, (std::vector<std::string>{"set_size 340x512", "set_position 842,24", "set_position 842,24",
                                                    "show", "set_focus"}));
}

// A reminder's wait that was dropped unrun (its tray icon went away) does not
// hold back a later reminder, nor does one that was shown.
TEST_F(CommandTable, AReminderAfterADroppedOrShownWaitIsShown) {
    auto held = runtime_->add_tray("tray");
    held->hold_placement();
    ASSERT_TRUE(call("display_reminder", "{}"));
    runtime_->remove_tray("tray");
    held.reset();
    runtime_->add_tray("tray");

    for (const char* which : {"after a dropped wait", "after a shown one"}) {
        main_->clear_calls();
        ASSERT_TRUE(call("display_reminder", "{}"));
        std::vector<std::string> calls = main_->calls();
        EXPECT_NE(std::ranges::find(calls, "show"), calls.end()) << "no reminder shown " << which;
    }
}

}  // namespace
