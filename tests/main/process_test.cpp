// The child-process runner: output captured, a chatty child never blocks,
// failures to start reported, time-outs enforced.

#include <gtest/gtest.h>

#include "platform/process.hpp"

using trelvo::platform::ProcessOptions;
using trelvo::platform::run_process;

TEST(RunProcess, CapturesOutputAndExitStatus) {
    auto r = run_process("sh", {"-c", "printf 'Dark\\n'; printf oops >&2; exit 3"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, "Dark\n");
    EXPECT_EQ(r->err, "oops");
    EXPECT_EQ(r->exit_code, 3);
    EXPECT_FALSE(r->success());
}

TEST(RunProcess, ChattyStandardErrorDoesNotBlock) {
    // Far more than a pipe holds, on both streams.
    auto r = run_process("sh", {"-c", "head -c 1000000 /dev/zero >&2; head -c 300000 /dev/zero; echo done >&2"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out.size(), 300000u);
    EXPECT_EQ(r->err.size(), 1000000u + 5);
    EXPECT_TRUE(r->success());
}

TEST(RunProcess, MissingProgramIsAnError) {
    auto r = run_process("no-such-program-anywhere", {});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("No such file"), std::string::npos) << r.error().message;
}

TEST(RunProcess, StandardInputIsEmptyAndEnvironmentIsSet) {
    ProcessOptions options;
    options.env = {{"TRELVO_PROBE", "yes"}, {"HOME", std::nullopt}};
    auto r = run_process("sh", {"-c", "cat; echo \"$TRELVO_PROBE:${HOME-unset}\""}, options);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "yes:unset\n");
}

TEST(RunProcess, TimeoutKillsTheChild) {
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(200);
    auto r = run_process("sleep", {"30"}, options);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
}

TEST(RunProcess, TimeoutHoldsForAChildThatClosedItsOutput) {
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(300);
    auto r = run_process("sh", {"-c", "exec >&- 2>&-; sleep 30"}, options);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
}
