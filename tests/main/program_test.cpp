// The program as a user starts it: the version switch by first argument, and
// the fatal start-up path when logging cannot be set up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace fs = std::filesystem;
using trelvo::platform::ProcessOptions;
using trelvo::platform::ProcessOutput;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("trelvo-home-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }

    ProcessOutput run(const std::vector<std::string>& args, std::optional<std::string> spdlog_level) {
        ProcessOptions options;
        options.env = {{"HOME", home_.string()},
                       {"SPDLOG_LEVEL", spdlog_level},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"BV_DEMO_MODE_ENABLED", "true"},
                       {"TRELVO_SOCKET", (home_ / "agent.sock").string()}};
        options.timeout = std::chrono::seconds(20);
        auto r = trelvo::platform::run_process(TRELVO_BINARY, args, options);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(ProcessOutput{});
    }

    bool log_folder_exists() const { return fs::exists(home_ / "Library"); }

    fs::path home_;
};

struct VersionCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionSwitch : public ProgramTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionSwitch, PrintsExactlyTheVersionLineAndCreatesNoLogFolder) {
    auto r = run(GetParam().args, std::nullopt);
    EXPECT_EQ(r.out, "Agent tray version: 2.6.5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(log_folder_exists());
}

INSTANTIATE_TEST_SUITE_P(FirstArgument, VersionSwitch,
                         ::testing::Values(VersionCase{"short", {"-v"}}, VersionCase{"word", {"version"}},
                                           VersionCase{"long", {"--version"}},
                                           VersionCase{"long_then_more", {"--version", "extra"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Anything else goes on to normal start-up; a bad log filter then stops it
// with status 101, which tells the two roads apart without a display.
class NotAVersionSwitch : public ProgramTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NotAVersionSwitch, StartsNormally) {
    auto r = run(GetParam().args, "trelvo=loud");
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Failed to initialize logging: ")) << r.err;
    EXPECT_FALSE(log_folder_exists());
}

INSTANTIATE_TEST_SUITE_P(
    FirstArgument, NotAVersionSwitch,
    ::testing::Values(VersionCase{"none", {}}, VersionCase{"capital_v", {"-V"}},
                      VersionCase{"capitalised_word", {"Version"}}, VersionCase{"longer", {"--versions"}},
                      VersionCase{"prefix_only", {"--vers"}}, VersionCase{"switch_second", {"run", "--version"}},
                      VersionCase{"empty", {""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(ProgramTest, NormalStartUpLogsToStandardOutputAndTheDailyFile) {
    ProcessOptions options;
    options.env = {{"HOME", home_.string()},       {"SPDLOG_LEVEL", std::nullopt},
                   {"NO_COLOR", "1"},              {"QT_QPA_PLATFORM", "offscreen"},
                   {"BV_DEMO_MODE_ENABLED", "true"}, {"TRELVO_SOCKET", (home_ / "agent.sock").string()}};
    // The program runs until it is ended; give it time to start, then end it.
    options.timeout = std::chrono::seconds(3);
    auto r = trelvo::platform::run_process(TRELVO_BINARY, {}, options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->timed_out) << "exited early: " << r->err;
    EXPECT_NE(r->out.find(" INFO trelvo_lib: Logging initialized\n"), std::string::npos) << r->out;
    EXPECT_NE(r->out.find(" INFO trelvo_lib: Starting pelvoke-ui, version: 2.6.5\n"), std::string::npos);
    EXPECT_EQ(r->out.find("\x1b["), std::string::npos) << "NO_COLOR set, yet colour codes on standard output";

    auto folder = home_ / "Library" / "Logs" / "com.brevint.trelvo";
    ASSERT_TRUE(fs::is_directory(folder));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("pelvoke-ui_")) << files[0];
    std::ifstream in(files[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Starting pelvoke-ui, version: 2.6.5"), std::string::npos);
}

}  // namespace
