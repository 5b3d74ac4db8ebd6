// The window's paint pause and pending shrink wait for the window system, at
// most for a bound counted from the first of the requests that follow each
// other: requests that keep coming neither keep painting off nor hold a
// shrink back. A wait without a bound lasts until what it waits for holds.
// Qt for real on its offscreen platform, with the window system's answers
// made by the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/qt/paint_when_sized.hpp"
#include "desktop/qt/pending_shrink.hpp"
#include "desktop/qt/poll_until.hpp"
#include "desktop/qt/process_events_until.hpp"

using namespace std::chrono_literals;
using trelvo::desktop::qt::PaintWhenSized;
using trelvo::desktop::qt::PendingShrink;
using trelvo::desktop::qt::PollUntil;
using trelvo::desktop::qt::testing::process_events_until;

namespace {

// Generous: a loaded machine may be slow to run the timers.
constexpr auto kLimit = 20s;

QApplication& application() {
    static int argc = 1;
    static char name[] = "window_fit_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

struct ShownWindow {
    QApplication& app = application();  // before the widget
    QWidget widget;
    ShownWindow() {
        widget.resize(340, 600);
        widget.show();
    }
};

// Makes a new request of the waiter under test after every turn of the event
// loop until `ended` says the wait is over; how long that took from the
// first request, or none within the limit.
std::optional<std::chrono::steady_clock::duration> keep_requesting(const std::function<void(int)>& request,
                                                                   const std::function<bool()>& ended) {
    const auto start = std::chrono::steady_clock::now();
    request(0);
    for (int i = 1; std::chrono::steady_clock::now() - start < kLimit; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ended()) return std::chrono::steady_clock::now() - start;
        request(i);
    }
    return std::nullopt;
}

TEST(PaintWhenSized, PausesUntilTheWindowSystemHasTheNewSize) {
    ShownWindow window;
    bool has_size = false;
    PaintWhenSized paint(&window.widget, [&](QSize) -> std::optional<bool> { return has_size; });

    paint.resizing({340, 400});
    EXPECT_FALSE(window.widget.updatesEnabled());
    has_size = true;
    EXPECT_TRUE(process_events_until([&] { return window.widget.updatesEnabled(); }, kLimit));
}

TEST(PaintWhenSized, ResizesThatKeepComingDoNotKeepPaintingOff) {
    ShownWindow window;
    PaintWhenSized paint(&window.widget, [](QSize) -> std::optional<bool> { return false; });

    auto took = keep_requesting([&](int i) { paint.resizing({340, 400 + i % 2}); },
                                [&] { return window.widget.updatesEnabled(); });
    ASSERT_TRUE(took) << "painting stayed off while resizes kept coming";
    EXPECT_GE(*took, PaintWhenSized::kBound) << "painting came back before the window system had the size";
}

TEST(PendingShrink, ShrinksAtOnceWhenThePartItLosesIsClear) {
    ShownWindow window;
    PendingShrink shrink(&window.widget, [](int) -> std::optional<bool> { return true; });
    bool applied = false;
    shrink.request(300, [&] { applied = true; });
    EXPECT_TRUE(applied);
    EXPECT_FALSE(shrink.waiting());
}

TEST(PendingShrink, ShrinksOnceThePartItLosesClears) {
    ShownWindow window;
    bool clear = false;
    std::vector<int> rows;
    PendingShrink shrink(&window.widget, [&](int from) -> std::optional<bool> {
        rows.push_back(from);
        return clear;
    });
    bool applied = false;
    shrink.request(300, [&] { applied = true; });
    EXPECT_FALSE(applied);
    EXPECT_TRUE(shrink.waiting());
    clear = true;
    EXPECT_TRUE(process_events_until([&] { return applied; }, kLimit));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), static_cast<int>(300 * window.widget.devicePixelRatioF()));
}

TEST(PendingShrink, RequestsThatKeepComingDoNotHoldTheShrinkBack) {
    ShownWindow window;
    PendingShrink shrink(&window.widget, [](int) -> std::optional<bool> { return false; });
    int latest = -1;
    int applied = -1;

    auto took = keep_requesting(
        [&](int i) {
            latest = i;
            shrink.request(300 - i % 2, [&applied, i] { applied = i; });
        },
        [&] { return applied >= 0; });
    ASSERT_TRUE(took) << "the shrink waited for as long as requests kept coming";
    EXPECT_GE(*took, PendingShrink::kBound) << "the shrink came before its bound while the part it loses was drawn";
    EXPECT_EQ(applied, latest) << "a shrink other than the latest was applied";
}

// What the tray icon's placement waits with: no bound, so it goes on until
// what it waits for holds, and ends once.
TEST(PollUntil, WithoutABoundLooksUntilItHolds) {
    application();
    int looks = 0;
    std::vector<bool> ended;
    PollUntil poll(nullptr, 1ms, std::nullopt, [&] { return ++looks >= 5; }, [&](bool held) { ended.push_back(held); });
    poll.request();
    EXPECT_TRUE(process_events_until([&] { return !ended.empty(); }, kLimit));
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_EQ(looks, 5);
    EXPECT_FALSE(poll.running());
}

}  // namespace
