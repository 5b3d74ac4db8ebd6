// The bridge for real: the window as the page and the program see it, the
// screens, and the start of the event loop.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bridge_fixture.hpp"

namespace trelvo::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace bridge_fixture;
using qt::testing::process_events_until;

// The window manager's close button or Alt+F4: reported, the window hides,
// and the page (its listeners, its bridge) lives on.
TEST_F(Bridge, CloseRequestHidesTheWindowAndKeepsThePage) {
    auto seen = std::make_shared<std::vector<WindowEventKind>>();
    main_window().on_window_event([seen](const WindowEvent& e) { seen->push_back(e.kind); });
    ASSERT_TRUE(main_window().show().has_value());
    // Showing may finish only after later events, so the loop is pumped until the window reports
    // visible; a failed query counts as not visible.
    ASSERT_TRUE(process_events_until([] { return main_window().is_visible().value_or(false); }, kLimit));

    // This stands in for the window manager's close button or Alt+F4.
    qt::testing::request_close(main_window());
    // Here a failed query counts as still visible, so an error cannot pass for a hidden window.
    EXPECT_TRUE(process_events_until([] { return !main_window().is_visible().value_or(true); }, kLimit));
    EXPECT_NE(std::ranges::find(*seen, WindowEventKind::CloseRequested), seen->end());

    // The page still answers through the bridge after the close, so it was hidden and not torn
    // down; the value is JSON text, hence the quotes.
    Report still = run("alive_after_close", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(still.ok) << still.value;
    EXPECT_EQ(still.value, "\"trelvo\"");
}

// Each case applies one change to the window and reads it back through a query, compared as text.
struct WindowCase {
    const char* name;
    std::function<Result<void>(const Window&)> change;
    std::function<std::string(const Window&)> observe;
    std::string expected;
};

// This makes gtest print the case's name, not the bytes of its std::function members.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowChanges : public Bridge, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowChanges, AreSeenByTheQueries) {
    const auto& c = GetParam();
    auto w = main_window();
    ASSERT_TRUE(c.change(w).has_value());
    EXPECT_EQ(c.observe(w), c.expected);
    // Each case ends hidden so the next one starts from the same state; a failing hide fails the
    // case.
    ASSERT_TRUE(w.hide().has_value());
}

// Renders a query's result as text: an error as "error: " and its message, a bool as true or
// false, a PhysicalSize as width x height (340 and 512 give "340x512"), and any other type from
// its x and y as "x,y".
template <class T>
std::string text_of(const Result<T>& r) {
    if (!r) return "error: " + r.error().message;
    if constexpr (std::is_same_v<T, bool>) return *r ? "true" : "false";
    else if constexpr (std::is_same_v<T, PhysicalSize<uint32_t>>) return std::to_string(r->width) + "x" + std::to_string(r->height);
    else return std::to_string(r->x) + "," + std::to_string(r->y);
}

// Each instance is named after its case's name field, as the last lambda gives.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowChanges,
    ::testing::Values(
        WindowCase{"size_is_logical", [](const Window& w) { return w.set_size({340, 512}); },
                   [](const Window& w) { return text_of(w.outer_size()); }, "340x512"},
        WindowCase{"position_is_physical", [](const Window& w) { return w.set_position({120, 48}); },
                   [](const Window& w) { return text_of(w.outer_position()); }, "120,48"},
        WindowCase{"shown", [](const Window& w) { return w.show(); },
                   [](const Window& w) { return text_of(w.is_visible()); }, "true"},
        WindowCase{"hidden", [](const Window& w) { return w.hide(); },
                   [](const Window& w) { return text_of(w.is_visible()); }, "false"},
        WindowCase{"size_holds_after_show_and_hide_in_one_turn",
                   [](const Window& w) -> Result<void> {
                       // A late geometry event from the show must not undo the new size.
                       if (auto r = w.show(); !r) return r;
                       // The size is set twice, and after each set the queued events are flushed,
                       // so a geometry event left over from the show or hide lands after a new
                       // size; the final query must still read 330x420.
                       if (auto r = w.hide(); !r) return r;
                       if (auto r = w.set_size({330, 420}); !r) return r;
                       qt::testing::flush_events();
                       if (auto r = w.set_size({330, 420}); !r) return r;
                       qt::testing::flush_events();
                       return w.show();
                   },
                   [](const Window& w) { return text_of(w.outer_size()); }, "330x420"},
        WindowCase{"collection_bits_kept",
                   [](const Window& w) { return w.set_collection_behavior(0x112 | 0x80); },
                   [](const Window& w) {
                       // The expected value is the OR of the bits written, 0x112 | 0x80 = 0x192,
                       // so every bit set must read back unchanged.
                       auto bits = w.collection_behavior();
                       return bits ? std::to_string(*bits) : "error";
                   },
                   std::to_string(0x192)}),
    [](const auto& info) { return std::string(info.param.name); });

// Screen queries nest two layers: the outer result says whether the query worked, the inner
// optional whether a monitor was found.
TEST_F(Bridge, ScreensAndCursorAnswer) {
    auto primary = handle().primary_monitor();
    ASSERT_TRUE(primary.has_value());
    ASSERT_TRUE(primary->has_value());
    EXPECT_GT((*primary)->scale_factor, 0.0);
    // A point one unit inside the primary monitor's origin must map to a monitor.
    auto inside = handle().monitor_from_point((*primary)->position.x + 1.0, (*primary)->position.y + 1.0);
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(inside->has_value());
    // A point far off every screen still gives a working query, but with no monitor in it.
    auto outside = handle().monitor_from_point(-1e7, -1e7);
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->has_value());
    EXPECT_TRUE(handle().cursor_position().has_value());
}

TEST_F(Bridge, ReadyComesOnceTheLoopRuns) {
    // The runtime is cast down to AppBackend to reach run; any other runtime type fails here.
    auto backend = std::dynamic_pointer_cast<AppBackend>(handle().runtime());
    ASSERT_TRUE(backend);
    std::vector<RunEvent> events;
    // run blocks in the event loop, hands each RunEvent to the callback, and returns the loop's
    // exit status.
    int status = backend->run([&](const AppHandle& h, RunEvent e) {
        events.push_back(e);
        if (e == RunEvent::Ready) {
            EXPECT_TRUE(h.get_window("main").has_value());
            // Exiting from inside the callback ends the loop; the 7 cannot be mistaken for a
            // default zero status.
            QCoreApplication::exit(7);
        }
    });
    EXPECT_EQ(status, 7);
    ASSERT_FALSE(events.empty());
    // Ready must be the first event delivered, not just one of them.
    EXPECT_EQ(events.front(), RunEvent::Ready);
}

}  // namespace
}  // namespace trelvo::desktop
