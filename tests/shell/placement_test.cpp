// Sizing, placement under the tray icon and the reminder display, over the
// fake desktop: every fallback with its log text, and the conversion of
// coordinates to a window position.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fake_defaults.hpp"
#include "fake_desktop/fake_desktop.hpp"
#include "frontend/handlers.hpp"
#include "helpers/window_positioner.hpp"
#include "helpers/window_sizing.hpp"
#include "lib/float_text.hpp"
#include "log/capture.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::desktop::LogicalPosition;
using trelvo::desktop::LogicalSize;
using trelvo::desktop::Monitor;
using trelvo::desktop::PhysicalPosition;
using trelvo::desktop::PhysicalSize;
using trelvo::desktop::Rect;
using trelvo::fake_desktop::Emitted;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::fake_desktop::FakeTray;
using trelvo::fake_desktop::FakeWindow;
using trelvo::log::Capture;
using trelvo::log::Level;

constexpr const char* kSizing = "trelvo_lib::helpers::window_sizing";
constexpr const char* kPositioner = "trelvo_lib::helpers::window_positioner";
constexpr const char* kHandlers = "trelvo_lib::frontend::handlers";

struct Logged {
    Level level;
    std::string target;
    std::string message;
    bool operator==(const Logged&) const = default;
};

void PrintTo(const Logged& l, std::ostream* os) {
    *os << "{" << static_cast<int>(l.level) << ", " << l.target << ", \"" << l.message << "\"}";
}

// A desktop with a monitor of scale 2 under the pointer and the tray icon at
// physical (3000, 0), 44 by 48; each case changes what it needs.
struct Desktop {
    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
    std::shared_ptr<FakeWindow> main = runtime->add_window("main");
    std::shared_ptr<FakeTray> tray = runtime->add_tray("tray");

    Desktop() {
        Monitor retina{"built-in", {0, 0}, {3840, 2160}, 2.0};
        runtime->primary_monitor_result = std::optional(retina);
        runtime->monitor_from_point_result = std::optional(retina);
        runtime->cursor_position_result = PhysicalPosition<double>{2000, 10};
        main->size = {680, 1024};
        tray->rect_result = std::optional(Rect{PhysicalPosition<int32_t>{3000, 0}, PhysicalSize<uint32_t>{44, 48}});
    }
};

enum class Action { Resize, Reminder };

struct PlacementCase {
    const char* label;
    std::function<void(Desktop&)> arrange;
    Action action;
    double width, height;             // for Resize
    std::vector<std::string> calls;   // what happened to `main`
    std::vector<Logged> logs;         // records of the placement modules, in order
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.label; }

const trelvo::Error kGone("gone away");

Logged resizing(const char* w, const char* h) {
    return {Level::Debug, kSizing, std::string("Resizing window to width: ") + w + ", height: " + h};
}

std::vector<PlacementCase> placement_cases() {
    const auto none = [](Desktop&) {};
    return {
        // The worked examples: scale 2, tray at physical (3000, 0) 44x48, width 340 -> (2682, 48).
        {"resize_places_under_the_tray", none, Action::Resize, 340, 512.4,
         {"set_size 340x512", "set_position 2682,48"}, {resizing("340", "512")}},
        {"reminder_uses_the_outer_width", none, Action::Reminder, 0, 0,
         {"outer_size", "set_position 2682,48", "show", "set_focus"}, {}},
        {"logical_tray_rectangle_is_scaled",
         [](Desktop& d) { d.tray->rect_result = std::optional(Rect{LogicalPosition{1500, 0}, LogicalSize{22, 24}}); },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,48"}, {resizing("340", "512")}},
        {"logical_tray_position_physical_size",
         [](Desktop& d) {
             d.tray->rect_result = std::optional(Rect{LogicalPosition{1500.25, 10}, PhysicalSize<uint32_t>{44, 48}});
         },
         Action::Reminder, 0, 0, {"outer_size", "set_position 2683,68", "show", "set_focus"}, {}},

        // Rounding halves away from zero.
        {"resize_rounds_halves_up", none, Action::Resize, 340.5, 199.5,
         {"set_size 341x200", "set_position 2681,48"}, {resizing("341", "200")}},
        {"resize_rounds_below_half_down", none, Action::Resize, 339.49, 200.4999,
         {"set_size 339x200", "set_position 2683,48"}, {resizing("339", "200")}},

        // Fallbacks of the monitor search.
        {"cursor_unreadable_uses_origin",
         [](Desktop& d) { d.runtime->cursor_position_result = std::unexpected(kGone); }, Action::Reminder, 0, 0,
         {"outer_size", "set_position 2682,48", "show", "set_focus"},
         {{Level::Error, kPositioner, "Failed to get cursor position: gone away"}}},
        {"no_monitor_at_pointer_uses_primary",
         [](Desktop& d) {
             d.runtime->monitor_from_point_result = std::optional<Monitor>{};
             d.runtime->cursor_position_result = PhysicalPosition<double>{5001, 3};
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,48"},
         {resizing("340", "512"), {Level::Debug, kPositioner, "Could not get monitor from coordinates (2500.5, 1.5)"}}},
        {"no_monitor_at_all_places_at_origin",
         [](Desktop& d) {
             d.runtime->monitor_from_point_result = std::optional<Monitor>{};
             d.runtime->primary_monitor_result = std::optional<Monitor>{};
         },
         Action::Reminder, 0, 0, {"set_position 0,0", "show", "set_focus"},
         {{Level::Debug, kPositioner, "Could not get monitor from coordinates (2000, 10)"},
          {Level::Debug, kPositioner, "Primary monitor not found"},
          {Level::Error, kPositioner, "No primary monitor found"},
          {Level::Error, kPositioner, "Failed to get active monitor: NoActiveMonitor"}}},
        {"primary_query_failing_is_swallowed",
         [](Desktop& d) {
             d.runtime->monitor_from_point_result = std::optional<Monitor>{};
             d.runtime->primary_monitor_result = std::unexpected(kGone);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 0,0"},
         {resizing("340", "512"),
          {Level::Debug, kPositioner, "Could not get monitor from coordinates (2000, 10)"},
          {Level::Debug, kPositioner, "Primary monitor not found: gone away"},
          {Level::Error, kPositioner, "No primary monitor found"},
          {Level::Error, kPositioner, "Failed to get active monitor: NoActiveMonitor"}}},
        {"monitor_query_failing_gives_up",
         [](Desktop& d) { d.runtime->monitor_from_point_result = std::unexpected(kGone); }, Action::Reminder, 0, 0,
         {"set_position 0,0", "show", "set_focus"},
         {{Level::Error, kPositioner, "An unexpected error occurred: gone away"},
          {Level::Error, kPositioner, "Failed to get active monitor: Other(gone away)"}}},

        // Fallbacks of the window and the tray icon.
        {"outer_size_unreadable_places_at_one_one",
         [](Desktop& d) { d.main->outer_size_error = kGone; }, Action::Reminder, 0, 0,
         {"outer_size", "set_position 1,1", "show", "set_focus"},
         {{Level::Error, kPositioner, "Failed to get window size: gone away"}}},
        {"reminder_without_window", [](Desktop& d) { d.runtime->remove_window("main"); }, Action::Reminder, 0, 0, {},
         {{Level::Error, kHandlers, "Failed to get window"}}},
        {"no_tray_yet_places_at_origin",
         [](Desktop& d) {
             auto bare = std::make_shared<FakeRuntime>();
             d.main = bare->add_window("main");
             d.runtime = bare;
         },
         Action::Reminder, 0, 0, {"outer_size", "set_position 0,0", "show", "set_focus"},
         {{Level::Error, kPositioner, "Failed to get tray by id"}}},
        {"resize_without_tray_yet",
         [](Desktop& d) {
             auto bare = std::make_shared<FakeRuntime>();
             d.main = bare->add_window("main");
             d.runtime = bare;
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 0,0"},
         {resizing("340", "512"), {Level::Error, kPositioner, "Failed to get tray by id"}}},
        {"tray_rectangle_failing", [](Desktop& d) { d.tray->rect_result = std::unexpected(kGone); }, Action::Reminder, 0, 0,
         {"outer_size", "set_position 0,0", "show", "set_focus"},
         {{Level::Error, kPositioner, "An error occurred: gone away"}}},
        {"tray_without_rectangle", [](Desktop& d) { d.tray->rect_result = std::optional<Rect>{}; }, Action::Resize, 340,
         512, {"set_size 340x512", "set_position 0,0"}, {resizing("340", "512"), {Level::Debug, kPositioner, "No rectangle found."}}},

        // Window changes that fail.
        {"size_failing_skips_placement", [](Desktop& d) { d.main->set_size_result = std::unexpected(kGone); },
         Action::Resize, 340, 512, {"set_size 340x512"},
         {resizing("340", "512"), {Level::Error, kSizing, "Failed to set window size: gone away"}}},
        {"resize_position_failing", [](Desktop& d) { d.main->set_position_result = std::unexpected(kGone); },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,48"},
         {resizing("340", "512"), {Level::Error, kSizing, "Failed to set window position: gone away"}}},
        {"reminder_position_failing_neither_shows_nor_focuses",
         [](Desktop& d) { d.main->set_position_result = std::unexpected(kGone); }, Action::Reminder, 0, 0,
         {"outer_size", "set_position 2682,48"},
         {{Level::Error, kHandlers, "Failed to set window position: gone away"}}},
        {"show_failing_still_focuses", [](Desktop& d) { d.main->show_result = std::unexpected(kGone); },
         Action::Reminder, 0, 0, {"outer_size", "set_position 2682,48", "show", "set_focus"},
         {{Level::Error, kHandlers, "Failed to show window: gone away"}}},
        {"focus_failing", [](Desktop& d) { d.main->set_focus_result = std::unexpected(kGone); }, Action::Reminder, 0, 0,
         {"outer_size", "set_position 2682,48", "show", "set_focus"},
         {{Level::Error, kHandlers, "Failed to set focus to window: gone away"}}},

        // Conversion to a position: clamped to 32 bits, not-a-number becomes 0.
        {"far_coordinates_are_clamped",
         [](Desktop& d) {
             d.tray->rect_result = std::optional(Rect{LogicalPosition{1e12, -1e12}, LogicalSize{22, 24}});
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2147483647,-2147483648"}, {resizing("340", "512")}},
        {"not_a_number_becomes_zero",
         [](Desktop& d) {
             Monitor odd{"odd", {0, 0}, {100, 100}, std::numeric_limits<double>::quiet_NaN()};
             d.runtime->monitor_from_point_result = std::optional(odd);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 0,48"}, {resizing("340", "512")}},
    };
}

class Placement : public ::testing::TestWithParam<PlacementCase> {
protected:
    trelvo::test::FakeDefaultsOnPath light_{"exit 1"};
};

TEST_P(Placement, PlacesTheWindowAndLogsEachFallback) {
    const PlacementCase& c = GetParam();
    Desktop desktop;
    c.arrange(desktop);
    AppHandle app(desktop.runtime);

    Capture capture;
    if (c.action == Action::Resize) trelvo::helpers::window_sizing::resize_window(app, c.width, c.height);
    else trelvo::frontend::handlers::icon_handler().display_reminder(app);

    EXPECT_EQ(desktop.main->calls(), c.calls);
    std::vector<Logged> logs;
    for (const auto& r : capture.records())
        if (r.target == kSizing || r.target == kPositioner || r.target == kHandlers)
            logs.push_back({r.level, r.target, r.message});
    EXPECT_EQ(logs, c.logs);

    // The appearance goes to the page after every resize, whatever happened, and never after a reminder.
    std::vector<Emitted> expected_emits;
    if (c.action == Action::Resize) expected_emits.push_back({"is_dark_themed", "false"});
    EXPECT_EQ(desktop.runtime->emitted(), expected_emits);
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(placement_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Resize, WithoutTheWindowStillSendsTheAppearance) {
    trelvo::test::FakeDefaultsOnPath dark{"echo Dark"};
    auto runtime = std::make_shared<FakeRuntime>();
    Capture capture;
    trelvo::helpers::window_sizing::resize_window(AppHandle(runtime), 340, 512);
    EXPECT_TRUE(capture.contains(Level::Error, "Failed to get window"));
    EXPECT_EQ(runtime->emitted(), (std::vector<Emitted>{{"is_dark_themed", "true"}}));
}

TEST(Resize, AFailedAppearanceEventIsIgnoredQuietly) {
    trelvo::test::FakeDefaultsOnPath dark{"echo Dark"};
    Desktop desktop;
    desktop.runtime->emit_result = std::unexpected(kGone);
    Capture capture;
    trelvo::helpers::window_sizing::resize_window(AppHandle(desktop.runtime), 340, 512);
    EXPECT_EQ(capture.messages(Level::Error), std::vector<std::string>{});
    EXPECT_EQ(desktop.main->calls(), (std::vector<std::string>{"set_size 340x512", "set_position 2682,48"}));
}

struct Conversion {
    double value;
    int32_t position;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.value; }

class PositionConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(PositionConversion, RoundsHalvesAwayFromZeroAndClamps) {
    EXPECT_EQ(trelvo::helpers::window_positioner::to_position_coordinate(GetParam().value), GetParam().position)
        << GetParam().value;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Values, PositionConversion,
    ::testing::Values(Conversion{2.5, 3}, Conversion{-2.5, -3}, Conversion{2.4999, 2}, Conversion{-2.4999, -2},
                      Conversion{0.49999999999999994, 0}, Conversion{-0.0, 0}, Conversion{2147483646.5, kMax},
                      Conversion{2147483647.4, kMax}, Conversion{2147483648.0, kMax}, Conversion{-2147483648.4, kMin},
                      Conversion{-2147483649.0, kMin}, Conversion{1e300, kMax}, Conversion{-1e300, kMin},
                      Conversion{kInf, kMax}, Conversion{-kInf, kMin}, Conversion{kNaN, 0}, Conversion{-kNaN, 0}));

}  // namespace

namespace {

struct FloatCase {
    double value;
    const char* text;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.value; }

class FloatText : public ::testing::TestWithParam<FloatCase> {};

// Log texts show floats in their shortest decimal form, never with an exponent.
TEST_P(FloatText, IsTheShortestPlainDecimal) { EXPECT_EQ(trelvo::float_text(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Values, FloatText,
                         ::testing::Values(FloatCase{340.0, "340"}, FloatCase{512.4, "512.4"}, FloatCase{-3.0, "-3"},
                                           FloatCase{0.1 + 0.2, "0.30000000000000004"},
                                           FloatCase{1e20, "100000000000000000000"}, FloatCase{1e-7, "0.0000001"},
                                           FloatCase{2500.5, "2500.5"}, FloatCase{-0.0, "-0"},
                                           FloatCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           FloatCase{-std::numeric_limits<double>::infinity(), "-inf"}));

}  // namespace
