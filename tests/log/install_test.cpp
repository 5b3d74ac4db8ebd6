/*
 * Runs setup_logging end to end against the real environment. A bad SPDLOG_LEVEL must fail without
 * creating any folder, a good one installs the process-wide outputs, and a second call is refused.
 * Standard output is pointed at a file, so both the coloured console copy and the daily file under
 * HOME can be read back. Because installing happens once per process, the whole sequence has to
 * sit in one test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/log.hpp"
#include "log/setup.hpp"
#include "log/utc_daily_file_sink.hpp"
#include "platform/user.hpp"

namespace trelvo::log {
namespace {

namespace fs = std::filesystem;

// Reads a whole file; a missing file gives an empty string, so the find checks below then fail
// visibly.
std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installing is once per process: this binary holds this one test.
TEST(SetupLogging, InstallsOnceFromTheEnvironment) {
    // The process id keeps concurrent runs apart, and removing the folder first stops leftovers
    // from satisfying the exists checks.
    const fs::path home = fs::temp_directory_path() / ("trelvo-setup-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("NO_COLOR", "", 1);

    ::setenv("SPDLOG_LEVEL", "trelvo=loud", 1);
    auto bad = setup_logging();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "invalid filter directive \"trelvo=loud\": unknown level \"loud\"");
    // The filter is checked before any folder is made, so a failed set-up leaves HOME untouched.
    EXPECT_FALSE(fs::exists(home / "Library"));

    // Until a set-up succeeds nothing is enabled, so the macro below must drop its record.
    EXPECT_FALSE(enabled(Level::Error, "trelvo_lib"));
    TLOG_ERROR("trelvo_lib", "before set-up");  // goes nowhere

    // Standard output into a file for the rest of the test.
    const fs::path out_path = home / "stdout.txt";
    // Flushing before the swap keeps earlier buffered text out of the file; dup keeps the original
    // descriptor for restoring later.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);

    ::setenv("SPDLOG_LEVEL", "warn", 1);
    // Expected effect of warn: other targets lose INFO, while own targets still get DEBUG.
    // Changing the variable afterwards must not alter the installed filter.
    auto setup = setup_logging();
    ::setenv("SPDLOG_LEVEL", "trace", 1);  // read during set-up only
    TLOG_INFO("trelvo_lib", "after {}", "set-up");
    TLOG_INFO("hyper", "other info");
    TLOG_TRACE("trelvo_lib", "own trace");
    // The second call is made while standard output is still redirected, so any stray output would
    // also be caught.
    auto second = setup_logging();

    // Flush before restoring so the records written through stdio reach the file rather than the
    // terminal.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    // Assertions come only after restoring, so a failure cannot leave standard output pointing at
    // the temporary file.
    ASSERT_TRUE(setup) << setup.error().message;
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "a process-wide log sink has already been installed");
    EXPECT_TRUE(enabled(Level::Debug, "trelvo_lib"));
    EXPECT_FALSE(enabled(Level::Info, "hyper"));

    const auto login = platform::login_name();
    // The path is built the way the sink names its file: the login name, or "unknown" when it
    // cannot be read, dated with today's UTC day.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const fs::path file = home / "Library" / "Logs" / "com.brevint.trelvo" /
                          daily_file_name("pelvoke-ui_" + login.value_or("unknown") + ".log", today);
    const std::string file_text = read(file);
    const std::string out_text = read(out_path);
    for (const auto& text : {file_text, out_text}) {
        EXPECT_NE(text.find("trelvo_lib: after set-up\n"), std::string::npos) << text;
        // The location line names this file, which shows the macro records the call site.
        EXPECT_NE(text.find("    at tests/log/install_test.cpp:"), std::string::npos) << text;
        EXPECT_EQ(text.find("before set-up"), std::string::npos);
        EXPECT_EQ(text.find("other info"), std::string::npos);
        EXPECT_EQ(text.find("own trace"), std::string::npos);
    }
    // NO_COLOR set but empty still leaves the console coloured; the file never gets escape codes.
    EXPECT_NE(out_text.find('\x1b'), std::string::npos) << "NO_COLOR empty keeps colour";
    EXPECT_EQ(file_text.find('\x1b'), std::string::npos);
    fs::remove_all(home);
}

}  // namespace
}  // namespace trelvo::log
