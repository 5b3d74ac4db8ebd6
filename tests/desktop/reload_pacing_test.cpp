// The pace at which a page whose renderer keeps ending is loaded again, on a
// clock the tests move by hand.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/reload_pacing.hpp"

namespace trelvo::desktop {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// One step of a script: time passes, then the renderer ends (and the
// decision is checked) or the page is loaded again.
struct Step {
    milliseconds after;
    bool ends;
    milliseconds delay{};
    std::size_t in_a_row = 0;
    bool write = false;
};

Step ends(milliseconds after, milliseconds delay, std::size_t in_a_row, bool write) {
    return {after, true, delay, in_a_row, write};
}
Step loads(milliseconds after) { return {after, false}; }

struct Script {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class Pacing : public ::testing::TestWithParam<Script> {};

TEST_P(Pacing, DecidesEachEnd) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    ReloadPacing pacing({}, [&] { return now; });
    int n = 0;
    for (const auto& step : GetParam().steps) {
        ++n;
        now += step.after;
        if (!step.ends) {
            pacing.reloaded();
            continue;
        }
        auto d = pacing.renderer_ended();
        EXPECT_EQ(d.delay, step.delay) << "step " << n;
        EXPECT_EQ(d.in_a_row, step.in_a_row) << "step " << n;
        EXPECT_EQ(d.write, step.write) << "step " << n;
    }
}

// Default limits: a quarter of a second first, doubling, at most 30 s; a
// page that stays up a minute after its load has settled.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Pacing,
    ::testing::Values(
        Script{"one_end_is_answered_at_once", {ends(3h, 250ms, 1, true), loads(250ms)}},
        Script{"an_end_before_any_reload_starts_a_run", {ends(0ms, 250ms, 1, true)}},
        Script{"ends_on_every_load_back_off_to_the_ceiling_and_stay_there",
               {ends(1s, 250ms, 1, true), loads(250ms), ends(1s, 500ms, 2, true), loads(500ms),
                ends(1s, 1000ms, 3, false), loads(1s), ends(1s, 2000ms, 4, true), loads(2s),
                ends(1s, 4000ms, 5, false), loads(4s), ends(1s, 8000ms, 6, false), loads(8s),
                ends(1s, 16000ms, 7, false), loads(16s), ends(1s, 30000ms, 8, true), loads(30s),
                ends(1s, 30000ms, 9, false), loads(30s), ends(59s, 30000ms, 10, false)}},
        Script{"a_page_that_stayed_up_a_minute_starts_a_new_run",
               {ends(1s, 250ms, 1, true), loads(250ms), ends(1s, 500ms, 2, true), loads(500ms),
                ends(60s, 250ms, 1, true), loads(250ms), ends(1s, 500ms, 2, true)}},
        Script{"just_under_a_minute_is_still_the_same_run",
               {ends(1s, 250ms, 1, true), loads(250ms), ends(59'999ms, 500ms, 2, true)}},
        Script{"ends_while_a_load_is_due_count_in_the_run",
               {ends(1s, 250ms, 1, true), ends(10ms, 500ms, 2, true), ends(2min, 1000ms, 3, false)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A renderer that dies for days: the delay stays at the ceiling, and records
// become rarer and rarer (a run of n ends writes about log2(n) of them).
TEST(PacingLongRun, StaysAtTheCeilingAndWritesLogarithmicallyFewRecords) {
    auto now = std::chrono::steady_clock::time_point{};
    ReloadPacing pacing({}, [&] { return now; });
    int written = 0;
    milliseconds waited{};
    for (int i = 0; i < 10'000; ++i) {
        auto d = pacing.renderer_ended();
        written += d.write;
        waited += d.delay;
        now += d.delay;
        pacing.reloaded();
        now += 100ms;  // dies right after each load
        if (i >= 7) {
            ASSERT_EQ(d.delay, 30s) << i;
        }
    }
    EXPECT_EQ(written, 14);  // at 1, 2, 4, ..., 8192
    EXPECT_GE(waited, 10'000 * 30s - 8 * 30s);
}

TEST(PacingLimits, AreTheOnesGiven) {
    auto now = std::chrono::steady_clock::time_point{};
    ReloadPacing pacing({.first = 100ms, .longest = 300ms, .settled = 5s}, [&] { return now; });
    std::vector<milliseconds> delays;
    for (int i = 0; i < 4; ++i) {
        delays.push_back(pacing.renderer_ended().delay);
        pacing.reloaded();
    }
    EXPECT_EQ(delays, (std::vector<milliseconds>{100ms, 200ms, 300ms, 300ms}));
    now += 5s;
    EXPECT_EQ(pacing.renderer_ended().delay, 100ms);
}

}  // namespace
}  // namespace trelvo::desktop
