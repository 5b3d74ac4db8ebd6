// Sizing, placement under the tray icon and the reminder display, over the
// fake desktop: every fallback with its log text, the window kept on the
// icon's monitor and following the icon.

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
#include "log/capture.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::desktop::LogicalPosition;
using trelvo::desktop::LogicalSize;
using trelvo::desktop::Monitor;
using trelvo::desktop::PhysicalArea;
using trelvo::desktop::PhysicalPosition;
using trelvo::desktop::PhysicalSize;
using trelvo::desktop::Rect;
using trelvo::fake_desktop::Emitted;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::fake_desktop::FakeTray;
using trelvo::fake_desktop::FakeWindow;
using trelvo::log::Capture;
using trelvo::log::Level;

// Logger targets of the three modules under test. Captured records from any other target are
// dropped before comparing.
constexpr const char* kSizing = "trelvo_lib::helpers::window_sizing";
constexpr const char* kPositioner = "trelvo_lib::helpers::window_positioner";
constexpr const char* kHandlers = "trelvo_lib::frontend::handlers";

// The defaulted == lets vectors of records be compared field by field, in order.
struct Logged {
    Level level;
    std::string target;
    std::string message;
    bool operator==(const Logged&) const = default;
};

// Prints the level as its number, so a failing comparison shows readable records.
void PrintTo(const Logged& l, std::ostream* os) {
    *os << "{" << static_cast<int>(l.level) << ", " << l.target << ", \"" << l.message << "\"}";
}

// A desktop with a monitor of scale 2 under the pointer and the tray icon at
// physical (3000, 0), 44 by 48; each case changes what it needs.
struct Desktop {
    // Members are initialised in declaration order: `runtime` must come first because `main` and
    // `tray` are created from it.
    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
    std::shared_ptr<FakeWindow> main = runtime->add_window("main");
    std::shared_ptr<FakeTray> tray = runtime->add_tray("tray");

    // At scale 2, the window's physical 680x1024 is 340x512 logical. A reminder, which reads the
    // outer size, therefore lands where a 340x512 resize does: tray centre 3000 + 44/2 = 3022,
    // minus 680/2 = 2682; top at tray bottom 0 + 48 = 48.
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

// `arrange` changes a freshly built Desktop before the action runs. `width` and `height` are used
// only by Resize.
struct PlacementCase {
    const char* label;
    std::function<void(Desktop&)> arrange;
    Action action;
    double width, height;             // for Resize
    std::vector<std::string> calls;   // what happened to `main`
    std::vector<Logged> logs;         // records of the placement modules, in order
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.label; }

// The one failure used by every fake call; its text "gone away" is expected inside the log
// messages.
const trelvo::Error kGone("gone away");

// The sizing module logs the rounded size as text before changing anything, for example 512.4 as
// "512" and NaN as "NaN".
Logged resizing(const char* w, const char* h) {
    return {Level::Debug, kSizing, std::string("Resizing window to width: ") + w + ", height: " + h};
}

// Logged when the requested size exceeds the monitor's available area, after the size has been
// reduced to fit.
Logged bounded(const char* w, const char* h) {
    return {Level::Debug, kSizing,
            std::string("Window size bounded to width: ") + w + ", height: " + h + " by the monitor's available area"};
}

// Moves the icon; its size defaults to the Desktop's 44x48.
void put_tray(Desktop& d, int32_t x, int32_t y, uint32_t width = 44, uint32_t height = 48) {
    d.tray->rect_result = std::optional(Rect{PhysicalPosition<int32_t>{x, y}, PhysicalSize<uint32_t>{width, height}});
}

// The built-in monitor with a top bar of 48 and a dock of 140 on the right.
void with_docks(Desktop& d) {
    // Available area: starts at y 48 (the top bar) and is 3700 wide, leaving 140 on the right; its
    // height 2112 reaches the bottom edge.
    Monitor retina{"built-in", {0, 0}, {3840, 2160}, 2.0, PhysicalArea{{0, 48}, {3700, 2112}}};
    d.runtime->primary_monitor_result = std::optional(retina);
    d.runtime->monitor_from_point_result = std::optional(retina);
}

// Cases with refused sizes expect no window calls at all. Large sizes are bounded: 5000 with docks
// becomes 2112/2 = 1056; 100000 becomes the whole monitor, 3840/2 x 2160/2 = 1920x1080, which
// clamps the position to 0,0.
std::vector<PlacementCase> placement_cases() {
    // Leaves the default desktop unchanged.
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
             // The logical position is scaled by 2 to (3000.5, 20) while the size stays physical.
             // That gives x = 3000.5 + 22 - 340 = 2682.5, rounded away from zero to 2683, and y =
             // 20 + 48 = 68. Likewise 340.5 rounds to 341 (x = 3022 - 341 = 2681), and 339.49
             // rounds to 339 (x = 2683).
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
             // No monitor is found at the pointer, so the primary is used and placement is
             // unchanged. The logged point is the cursor halved: (5001, 3) / 2 = (2500.5, 1.5).
             d.runtime->monitor_from_point_result = std::optional<Monitor>{};
             d.runtime->cursor_position_result = PhysicalPosition<double>{5001, 3};
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,48"},
         {resizing("340", "512"), {Level::Debug, kPositioner, "Could not get monitor from coordinates (2500.5, 1.5)"}}},
        {"no_monitor_at_all_places_at_origin",
         [](Desktop& d) {
             // With neither monitor, the reminder is placed at 0,0 without reading the outer size.
             // Four records follow the chain of fallbacks.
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
             // A failing primary query is handled like a missing primary, but its error text is
             // added to the Debug line.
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
             // A runtime with a window but no tray. `main` is replaced too, so the test inspects
             // the window the action actually uses; the tray lookup then fails and placement falls
             // back to 0,0.
             auto bare = std::make_shared<FakeRuntime>();
             d.main = bare->add_window("main");
             d.runtime = bare;
         },
         Action::Reminder, 0, 0, {"outer_size", "set_position 0,0", "show", "set_focus"},
         {{Level::Error, kPositioner, "Failed to get tray by id"}}},
        {"resize_without_tray_yet",
         [](Desktop& d) {
             // As above, but for resize: the size is still set before the fallback position.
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

        // Kept on the monitor that holds the icon, inside its available area:
        // top on the icon's bottom edge, as near centred as the area allows.
        {"icon_at_the_right_edge", [](Desktop& d) { put_tray(d, 3800, 0, 40, 48); }, Action::Resize, 340, 512,
         {"set_size 340x512", "set_position 3160,48"}, {resizing("340", "512")}},
        {"icon_at_the_right_edge_reminder_uses_the_outer_size", [](Desktop& d) { put_tray(d, 3800, 0, 40, 48); },
         Action::Reminder, 0, 0, {"outer_size", "set_position 3160,48", "show", "set_focus"}, {}},
        {"icon_at_the_left_edge", [](Desktop& d) { put_tray(d, 10, 0); }, Action::Resize, 340, 512,
         {"set_size 340x512", "set_position 0,48"}, {resizing("340", "512")}},
        {"dock_on_the_right_is_kept_clear",
         [](Desktop& d) {
             // Icon centre 3522 - 340 = 3182 would end at 3862, past the area's right edge 3700,
             // so x = 3700 - 680 = 3020. Without docks, the right-edge icon (centre 3820) is
             // clamped to 3840 - 680 = 3160, and the left-edge one (32 - 340 < 0) to 0.
             with_docks(d);
             put_tray(d, 3500, 0);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 3020,48"}, {resizing("340", "512")}},
        {"centred_when_the_area_allows",
         [](Desktop& d) {
             // Centre 2022 - 340 = 1682 fits inside the area, so nothing is clamped.
             with_docks(d);
             put_tray(d, 2000, 0);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 1682,48"}, {resizing("340", "512")}},
        {"panel_reserving_more_than_the_icon_keeps_the_top_on_the_icon",
         [](Desktop& d) {
             // The icon's bottom is 2 + 40 = 42, above the area's top of 48. The window's top
             // stays at 42 rather than moving down to the area. An icon at y 2112 would give 2160
             // + 1024 past the bottom, so y becomes 2160 - 1024 = 1136.
             with_docks(d);
             put_tray(d, 3000, 2, 44, 40);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,42"}, {resizing("340", "512")}},
        {"icon_at_the_bottom_keeps_the_window_above_the_edge", [](Desktop& d) { put_tray(d, 3000, 2112); },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 2682,1136"}, {resizing("340", "512")}},
        {"icon_on_the_second_monitor_not_under_the_pointer",
         [](Desktop& d) {
             // Two monitors at scale 1. The pointer is on the left one, but the icon at 4440 is on
             // the right one, whose area starts at y 24.
             Monitor left{"left", {0, 0}, {1920, 1080}, 1.0};
             Monitor right{"right", {1920, 0}, {2560, 1440}, 1.0, PhysicalArea{{1920, 24}, {2560, 1416}}};
             d.runtime->primary_monitor_result = std::optional(left);
             d.runtime->monitors = {left, right};
             d.runtime->cursor_position_result = PhysicalPosition<double>{100, 10};
             // Centre 4452 - 170 = 4282 would end at 4622, past 1920 + 2560 = 4480, so x = 4480 -
             // 340 = 4140 and y is the icon's bottom, 24.
             put_tray(d, 4440, 0, 24, 24);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 4140,24"}, {resizing("340", "512")}},

        // The size is bounded by the available area (the page scrolls inside);
        // sizes that are not positive are refused.
        {"taller_than_the_area_is_bounded", with_docks, Action::Resize, 340, 5000,
         {"set_size 340x1056", "set_position 2682,48"}, {resizing("340", "5000"), bounded("340", "1056")}},
        {"huge_size_is_bounded_to_the_monitor", none, Action::Resize, 100000, 100000,
         {"set_size 1920x1080", "set_position 0,0"}, {resizing("100000", "100000"), bounded("1920", "1080")}},
        {"negative_size_is_refused", none, Action::Resize, -1, -1, {},
         {resizing("-1", "-1"),
          {Level::Error, kSizing, "Failed to set window size: invalid window size -1x-1: width and height must be positive"}}},
        {"size_rounding_to_zero_is_refused", none, Action::Resize, 340, 0.4, {},
         {resizing("340", "0"),
          {Level::Error, kSizing, "Failed to set window size: invalid window size 340x0: width and height must be positive"}}},
        {"not_a_number_size_is_refused", none, Action::Resize, std::numeric_limits<double>::quiet_NaN(), 512, {},
         {resizing("NaN", "512"),
          {Level::Error, kSizing, "Failed to set window size: invalid window size NaNx512: width and height must be positive"}}},

        // Conversion to a position: clamped to 32 bits, not-a-number becomes 0.
        {"far_icon_keeps_the_window_on_the_monitor",
         [](Desktop& d) {
             // Scaled by 2, the position passes 32 bits and is clamped. x then clamps to the
             // monitor's right, 3840 - 680 = 3160; the bottom edge is still far negative, so y
             // clamps to the top, 0.
             d.tray->rect_result = std::optional(Rect{LogicalPosition{1e12, -1e12}, LogicalSize{22, 24}});
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 3160,0"}, {resizing("340", "512")}},
        {"not_a_number_becomes_zero",
         [](Desktop& d) {
             // A NaN scale makes the computed x NaN, which becomes 0, while y comes out as the
             // icon's bottom edge, 48.
             Monitor odd{"odd", {0, 0}, {100, 100}, std::numeric_limits<double>::quiet_NaN()};
             d.runtime->monitor_from_point_result = std::optional(odd);
         },
         Action::Resize, 340, 512, {"set_size 340x512", "set_position 0,48"}, {resizing("340", "512")}},
    };
}

// Each case runs with FakeDefaultsOnPath given "exit 1". Every resize is then expected to emit
// is_dark_themed "false", while the "echo Dark" tests below expect "true".
class Placement : public ::testing::TestWithParam<PlacementCase> {
protected:
    trelvo::test::FakeDefaultsOnPath light_{"exit 1"};
};

TEST_P(Placement, PlacesTheWindowAndLogsEachFallback) {
    // `arrange` runs before the AppHandle is built, so the handle wraps whichever runtime the case
    // left in place. The Capture starts afterwards, so only the action's records are compared.
    const PlacementCase& c = GetParam();
    Desktop desktop;
    c.arrange(desktop);
    AppHandle app(desktop.runtime);

    Capture capture;
    if (c.action == Action::Resize) trelvo::helpers::resize_window(app, c.width, c.height);
    else trelvo::frontend::handlers::icon_handler().display_reminder(app);

    EXPECT_EQ(desktop.main->calls(), c.calls);
    std::vector<Logged> logs;
    for (const auto& r : capture.records())
        if (r.target == kSizing || r.target == kPositioner || r.target == kHandlers)
            logs.push_back({r.level, r.target, r.message});
    EXPECT_EQ(logs, c.logs);

    // The appearance goes to the page after every resize, whatever happened, and never after a reminder.
    std::vector<Emitted> expected_emits;
    // Only Resize emits the appearance, even when sizing or placement failed.
    if (c.action == Action::Resize) expected_emits.push_back({"is_dark_themed", "false"});
    EXPECT_EQ(desktop.runtime->emitted(), expected_emits);
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(placement_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A runtime with no window: the error is logged, and the appearance is still sent.
TEST(Resize, WithoutTheWindowStillSendsTheAppearance) {
    trelvo::test::FakeDefaultsOnPath dark{"echo Dark"};
    auto runtime = std::make_shared<FakeRuntime>();
    Capture capture;
    trelvo::helpers::resize_window(AppHandle(runtime), 340, 512);
    EXPECT_TRUE(capture.contains(Level::Error, "Failed to get window"));
    EXPECT_EQ(runtime->emitted(), (std::vector<Emitted>{{"is_dark_themed", "true"}}));
}

// A failing emit adds no Error record and leaves sizing and placement as usual.
TEST(Resize, AFailedAppearanceEventIsIgnoredQuietly) {
    trelvo::test::FakeDefaultsOnPath dark{"echo Dark"};
    Desktop desktop;
    desktop.runtime->emit_result = std::unexpected(kGone);
    Capture capture;
    trelvo::helpers::resize_window(AppHandle(desktop.runtime), 340, 512);
    EXPECT_EQ(capture.messages(Level::Error), std::vector<std::string>{});
    EXPECT_EQ(desktop.main->calls(), (std::vector<std::string>{"set_size 340x512", "set_position 2682,48"}));
}

// The icon moves (tray host late or restarted, panel moved): a shown window
// goes under it again; a hidden one waits for its next placement.
class FollowTheIcon : public ::testing::Test {
protected:
    // Scale 2 makes the fake report the 340x512 window as 680x1024 physical. The first resize's
    // calls are cleared so the tests see only what report_moved causes. The icon moves to centre
    // 1022, giving 1022 - 340 = 682.
    void SetUp() override {
        desktop.main->scale = 2.0;  // the fake's outer size follows the monitor's scale
        trelvo::helpers::resize_window(AppHandle(desktop.runtime), 340, 512);
        desktop.main->clear_calls();
        put_tray(desktop, 1000, 0);
    }
    trelvo::test::FakeDefaultsOnPath light_{"exit 1"};
    Desktop desktop;
};

// A visible window is checked, its outer size read, and it is placed under the moved icon.
TEST_F(FollowTheIcon, AShownWindowIsPlacedUnderTheIconAgain) {
    desktop.main->visible = true;
    desktop.tray->report_moved();
    EXPECT_EQ(desktop.main->calls(), (std::vector<std::string>{"is_visible", "outer_size", "set_position 682,48"}));
}

// A hidden window is only checked for visibility; it is not moved.
TEST_F(FollowTheIcon, AHiddenWindowStaysWhereItIs) {
    desktop.tray->report_moved();
    EXPECT_EQ(desktop.main->calls(), std::vector<std::string>{"is_visible"});
}

// The new icon centre 3820 would push the window past 3840, so x is clamped to 3840 - 680 = 3160.
TEST_F(FollowTheIcon, AtTheRightEdgeTheWindowStaysOnScreen) {
    desktop.main->visible = true;
    put_tray(desktop, 3800, 0, 40, 48);
    desktop.tray->report_moved();
    EXPECT_EQ(desktop.main->calls(), (std::vector<std::string>{"is_visible", "outer_size", "set_position 3160,48"}));
}

}  // namespace
