// A run of repeats: which of them get a record and how many each sums up,
// under the three pacings the program uses (a summary per interval, a burst
// and a rate, the 1st, 2nd, 4th... of a run), the pauses that double up to
// a ceiling, and a run that ends and starts anew.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/repeat_run.hpp"

namespace trelvo {
namespace {

using namespace std::chrono_literals;

struct Step {
    std::chrono::milliseconds advance;
    bool end_first = false;  // the run ends before this repeat
    bool write;
    std::size_t left_out;
};

struct Case {
    const char* name;
    RepeatRun::Records records;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Pacing : public ::testing::TestWithParam<Case> {};

TEST_P(Pacing, WritesTheRepeatsItShouldWithWhatWasLeftOut) {
    const auto& c = GetParam();
    auto now = RepeatRun::TimePoint{};
    RepeatRun run(c.records, {}, [&] { return now; });
    std::size_t i = 0;
    for (const auto& step : c.steps) {
        now += step.advance;
        if (step.end_first) run.end();
        const auto note = run.repeat();
        EXPECT_EQ(note.write, step.write) << "step " << i;
        EXPECT_EQ(note.left_out, step.left_out) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Pacing,
    ::testing::Values(
        Case{"a_summary_per_interval",
             {.burst = 1, .every = 60s},
             {{0s, false, true, 0},
              {1s, false, false, 0},
              {30s, false, false, 0},
              {30s, false, true, 2},
              {1s, false, false, 0},
              {1s, true, true, 0},  // a new run: its first is news again
              {1s, false, false, 0}}},
        Case{"a_burst_then_a_rate",
             {.burst = 3, .every = 100ms},
             {{0ms, false, true, 0},
              {0ms, false, true, 0},
              {0ms, false, true, 0},
              {0ms, false, false, 0},
              {50ms, false, false, 0},
              {50ms, false, true, 2},
              {1000ms, false, true, 0},  // credit builds up to the burst, no more
              {0ms, false, true, 0},
              {0ms, false, true, 0},
              {0ms, false, false, 0}}},
        Case{"at_doubling_counts",
             {.at_doubling = true},
             {{0ms, false, true, 0},
              {0ms, false, true, 0},
              {0ms, false, false, 0},
              {0ms, false, true, 1},
              {0ms, false, false, 0},
              {0ms, false, false, 0},
              {0ms, false, false, 0},
              {0ms, false, true, 3},
              {0ms, true, true, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepeatRun, PausesDoubleUpToTheirCeilingAndTheRunsEndSaysHowManyItHad) {
    RepeatRun run({}, {250ms, 2s});
    EXPECT_EQ(run.pause(), 0ms);
    std::vector<std::chrono::milliseconds> pauses;
    for (int i = 0; i < 6; ++i) {
        run.repeat();
        pauses.push_back(run.pause());
    }
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 1s, 2s, 2s, 2s}));
    EXPECT_EQ(run.pause_after(1000000), 2s);
    EXPECT_EQ(run.end(), 6u);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(run.pause(), 0ms);
    EXPECT_EQ(run.end(), 0u);
}

}  // namespace
}  // namespace trelvo
