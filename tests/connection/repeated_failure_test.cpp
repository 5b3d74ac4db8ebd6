// A run of identical failures: written once, then summed up once per
// interval; a different failure is news; a success ends the run.

#include <gtest/gtest.h>

#include "connection/repeated_failure.hpp"

namespace trelvo::connection {
namespace {

using namespace std::chrono_literals;

TEST(RepeatedFailure, WritesTheFirstThenSummariesThenEndsOnSuccess) {
    auto now = std::chrono::steady_clock::time_point{};
    RepeatedFailure failures(60s, [&] { return now; });
    using Note = RepeatedFailure::Note;
    struct Step {
        std::chrono::seconds advance;
        const char* failure;  // nullptr: a success
        Note expected;        // for a success: repeats = the run's length
    };
    const Step steps[] = {
        {0s, "no socket", {true, 0}},   {1s, "no socket", {false, 0}}, {30s, "no socket", {false, 0}},
        {30s, "no socket", {true, 3}},  {1s, "no socket", {false, 0}}, {1s, "refused", {true, 0}},
        {1s, "refused", {false, 0}},    {1s, nullptr, {false, 2}},     {1s, "refused", {true, 0}},
        {1s, nullptr, {false, 1}},      {1s, nullptr, {false, 0}},
    };
    int i = 0;
    for (const auto& step : steps) {
        now += step.advance;
        if (step.failure) {
            const auto note = failures.failed(step.failure);
            EXPECT_EQ(note.write, step.expected.write) << "step " << i;
            EXPECT_EQ(note.repeats, step.expected.repeats) << "step " << i;
            EXPECT_TRUE(failures.failing());
        } else {
            EXPECT_EQ(failures.succeeded(), step.expected.repeats) << "step " << i;
            EXPECT_FALSE(failures.failing());
        }
        ++i;
    }
}

TEST(RepeatedFailure, NeverSummarisesWhenToldSo) {
    RepeatedFailure failures(RepeatedFailure::never);
    EXPECT_TRUE(failures.failed("x").write);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(failures.failed("x").write);
    EXPECT_EQ(failures.succeeded(), 101u);
}

}  // namespace
}  // namespace trelvo::connection
