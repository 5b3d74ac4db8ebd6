// Starting the program anew in its own process: the helpers it started are
// ended, no descriptor but the standard three reaches the fresh start, the
// process id stays, and a second start within the spacing is refused.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "platform/start_anew.hpp"

namespace {

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

TEST(StartAnew, EndsTheHelpersClosesTheRestAndRunsAfreshInTheSameProcess) {
    int commands[2];
    int output[2];
    ASSERT_EQ(::pipe(commands), 0);
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(commands[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::close(commands[1]);
        ::close(output[0]);
        // A helper, and a descriptor opened without close-on-exec.
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::pause();
            ::_exit(0);
        }
        (void)::open("/dev/null", O_RDONLY);
        const std::string before = "pid " + std::to_string(::getpid()) + " helper " + std::to_string(helper) + "\n";
        (void)!::write(STDOUT_FILENO, before.data(), before.size());
        ::unsetenv("TRELVO_STARTED_ANEW_AT");
        (void)trelvo::platform::start_anew("/bin/sh");
        ::_exit(99);
    }
    ::close(commands[0]);
    ::close(output[1]);
    // The fresh start is a shell reading its commands from standard input.
    const std::string script =
        "echo pid $$; ls /proc/self/fd | tr '\\n' ' '; echo; echo at ${TRELVO_STARTED_ANEW_AT:-none}; exit 0\n";
    ASSERT_EQ(::write(commands[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(commands[1]);
    const std::string out = read_all(output[0]);
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    std::istringstream lines(out);
    std::string word;
    pid_t before_pid = 0;
    pid_t helper = 0;
    lines >> word >> before_pid >> word >> helper;
    pid_t after_pid = 0;
    lines >> word >> after_pid;
    EXPECT_EQ(after_pid, before_pid) << out;
    std::string fds;
    std::getline(lines, fds);  // the rest of the pid line
    std::getline(lines, fds);
    // ls has its own descriptor on /proc/self/fd open while it lists.
    EXPECT_EQ(fds, "0 1 2 3 ") << out;
    EXPECT_NE(out.find("at "), std::string::npos);
    EXPECT_EQ(out.find("at none"), std::string::npos) << out;
    EXPECT_NE(::kill(helper, 0), 0) << "the helper " << helper << " outlived the start";
}

TEST(StartAnew, AtMostOnceInTheSpacing) {
    const auto now = std::to_string(std::time(nullptr));
    struct Case {
        const char* value;
        bool may;
    };
    const std::vector<Case> cases = {
        {nullptr, true},
        {now.c_str(), false},
        {"0", true},
        {"not a time", true},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv("TRELVO_STARTED_ANEW_AT", c.value, 1);
        else ::unsetenv("TRELVO_STARTED_ANEW_AT");
        EXPECT_EQ(trelvo::platform::may_start_anew(), c.may) << (c.value ? c.value : "unset");
    }
    ::setenv("TRELVO_STARTED_ANEW_AT", now.c_str(), 1);
    auto refused = trelvo::platform::start_anew("/bin/true");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the program started anew less than a minute ago");
    ::unsetenv("TRELVO_STARTED_ANEW_AT");
}

}  // namespace
