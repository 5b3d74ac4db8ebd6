// The child-process runner: output captured, a chatty child never blocks,
// failures to start or to wait reported, time-outs enforced on the whole
// process group.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.hpp"

using trelvo::platform::ProcessOptions;
using trelvo::platform::run_process;

TEST(RunProcess, CapturesOutputAndExitStatus) {
    // Standard output gets Dark and a newline, standard error gets oops with no newline, and
    // status 3 must not count as a success.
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
    // One million zero bytes plus the five bytes of "done" and its newline; both pipes fill far
    // past their size, so the runner must drain them together.
    EXPECT_EQ(r->err.size(), 1000000u + 5);
    EXPECT_TRUE(r->success());
}

TEST(RunProcess, MissingProgramIsAnError) {
    auto r = run_process("no-such-program-anywhere", {});
    ASSERT_FALSE(r);
    // Only a fragment of the system's text for a missing file is matched, so the rest of the
    // wording may vary.
    EXPECT_NE(r.error().message.find("No such file"), std::string::npos) << r.error().message;
}

TEST(RunProcess, StandardInputIsEmptyAndEnvironmentIsSet) {
    ProcessOptions options;
    // A nullopt value removes the variable from the child's environment; ${HOME-unset} prints
    // unset only when HOME is absent, not when it is empty. With no time-out set, cat must see end
    // of input at once for the test to finish.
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
    // exec >&- 2>&- closes both outputs, so the pipes reach end of file while sleep still runs;
    // the time-out must still end the child.
    auto r = run_process("sh", {"-c", "exec >&- 2>&-; sleep 30"}, options);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
}

// A status that cannot be learnt is a failure, never exit status 0: with
// SIGCHLD ignored the system reaps the child itself and waitpid fails.
TEST(RunProcess, FailedWaitIsAnError) {
    struct sigaction ignore {}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &saved);
    auto r = run_process("true", {});
    sigaction(SIGCHLD, &saved, nullptr);
    // The streamed message is built only when the assertion fails, that is when r holds a value,
    // so r->exit_code is read only when it exists.
    ASSERT_FALSE(r) << "reported exit code " << r->exit_code.value_or(-1);
    EXPECT_EQ(r.error().message, "cannot wait for true: No child processes");
}

// A process counts as gone when its stat file cannot be read, lacks a closing parenthesis, or
// shows state Z. The state letter sits two characters after the last ')', because the command name
// inside the parentheses may itself hold one. A zombie runs no more, so it counts as gone.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return !stat || close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// Polls every 20 ms until the process is gone or the bound has passed, returning false only in the
// latter case.
bool gone_within(pid_t pid, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!process_gone(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A wrapper script that hangs in a program it started: ending the script
// alone would leave that program running.
TEST(RunProcess, EndingTheChildEndsWhatItStarted) {
    struct Case {
        const char* name;
        ProcessOptions options;
    };
    ProcessOptions by_time;
    by_time.timeout = std::chrono::milliseconds(300);
    ProcessOptions by_output;
    by_output.timeout = std::chrono::seconds(20);
    by_output.stop_when = [](const trelvo::platform::ProcessOutput& o) {
        return o.out.find('\n') != std::string::npos;
    };
    // The same script is ended once by the time-out and once by stop_when, which fires as soon as
    // the first line, the background sleep's process id, reaches standard output.
    for (const auto& c : {Case{"time-out", by_time}, Case{"stop_when", by_output}}) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        auto r = run_process("sh", {"-c", "sleep 30 & echo $!; wait"}, c.options);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(r->timed_out, c.options.stop_when == nullptr);
        EXPECT_EQ(r->stopped, c.options.stop_when != nullptr);
        EXPECT_FALSE(r->exit_code.has_value());
        // std::stoi reads the leading digits of the first line; the grandchild must be gone within
        // 5 s, which holds only if the whole group was ended.
        const pid_t grandchild = std::stoi(r->out);
        EXPECT_TRUE(gone_within(grandchild, std::chrono::seconds(5)));
    }
}

// The program ignores SIGPIPE; its children must not inherit that.
TEST(RunProcess, ChildGetsTheDefaultBrokenPipeAction) {
    auto saved = std::signal(SIGPIPE, SIG_IGN);
    // head exits after one byte, so yes next writes to a pipe with no reader; under the default
    // action it dies quietly, while an inherited ignore would leave it to report the write error
    // on standard error.
    auto r = run_process("sh", {"-c", "yes | head -c 1 >/dev/null"});
    std::signal(SIGPIPE, saved);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->err, "");
    EXPECT_TRUE(r->success());
}
