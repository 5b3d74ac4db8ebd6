// The program as a user starts it: the version switch by first argument, the
// fatal start-up paths, and a start with broken or closed outputs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_agent.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;
using trelvo::platform::ProcessOptions;
using trelvo::platform::ProcessOutput;

namespace {

// Gives each test its own empty home folder and runs the built program with a pinned environment:
// that home, an offscreen toolkit platform, demo mode, and an agent socket path inside the home.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent runs and
        // parameterised cases never share one; leftovers from an earlier run are removed first.
        home_ = fs::temp_directory_path() / ("trelvo-home-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }

    // A nullopt spdlog_level removes SPDLOG_LEVEL from the child's environment. A start error is
    // recorded as a failure and an empty ProcessOutput is returned, so the caller's checks fail
    // too instead of reading an error as output.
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

    // Looks for the Library folder under the home, where the log folder is made; a version request
    // must not create it.
    bool log_folder_exists() const { return fs::exists(home_ / "Library"); }

    fs::path home_;
};

struct VersionCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionSwitch : public ProgramTest, public ::testing::WithParamInterface<VersionCase> {};

// The version line must be the whole of standard output, with nothing on standard error and no log
// folder left behind.
TEST_P(VersionSwitch, PrintsExactlyTheVersionLineAndCreatesNoLogFolder) {
    auto r = run(GetParam().args, std::nullopt);
    EXPECT_EQ(r.out, "Agent tray version: 2.6.5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(log_folder_exists());
}

// Only the first argument decides: long_then_more passes an extra word after --version and still
// counts. The last lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(FirstArgument, VersionSwitch,
                         ::testing::Values(VersionCase{"short", {"-v"}}, VersionCase{"word", {"version"}},
                                           VersionCase{"long", {"--version"}},
                                           VersionCase{"long_then_more", {"--version", "extra"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Anything else goes on to normal start-up; a bad log filter then stops it
// with status 101, which tells the two roads apart without a display.
class NotAVersionSwitch : public ProgramTest, public ::testing::WithParamInterface<VersionCase> {};

// trelvo=loud is a filter the program refuses, so a start that reached logging ends with status
// 101 and the failure message, before any log folder exists.
TEST_P(NotAVersionSwitch, StartsNormally) {
    auto r = run(GetParam().args, "trelvo=loud");
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Failed to initialize logging: ")) << r.err;
    EXPECT_FALSE(log_folder_exists());
}

// Matching is exact and case-sensitive and looks only at the first argument. -V, Version,
// --versions, --vers, an empty first word and --version in second place all go on to normal
// start-up.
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
    // NO_COLOR is set, so standard output must carry no escape sequences; SPDLOG_LEVEL is removed
    // so no filter is given.
    options.env = {{"HOME", home_.string()},       {"SPDLOG_LEVEL", std::nullopt},
                   {"NO_COLOR", "1"},              {"QT_QPA_PLATFORM", "offscreen"},
                   {"BV_DEMO_MODE_ENABLED", "true"}, {"TRELVO_SOCKET", (home_ / "agent.sock").string()}};
    // The program runs until it is ended: end it once the window is up.
    options.timeout = std::chrono::seconds(60);
    // stop_when ends the program once the ready line reaches standard output; stopped then tells
    // this apart from an early exit or the 60 s time-out.
    options.stop_when = [](const ProcessOutput& o) {
        return o.out.find("App is ready. Waiting for frontend...") != std::string::npos;
    };
    auto r = trelvo::platform::run_process(TRELVO_BINARY, {}, options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->stopped) << "exited early or too slow: " << r->err;
    EXPECT_NE(r->out.find(" INFO trelvo_lib: Logging initialized\n"), std::string::npos) << r->out;
    EXPECT_NE(r->out.find(" INFO trelvo_lib: Starting pelvoke-ui, version: 2.6.5\n"), std::string::npos);
    EXPECT_EQ(r->out.find("\x1b["), std::string::npos) << "NO_COLOR set, yet colour codes on standard output";

    auto folder = home_ / "Library" / "Logs" / "com.brevint.trelvo";
    ASSERT_TRUE(fs::is_directory(folder));
    std::vector<fs::path> files;
    // The daily file must be the only entry in the folder, carry the program's prefix in its name,
    // and hold the start record too.
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("pelvoke-ui_")) << files[0];
    std::ifstream in(files[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Starting pelvoke-ui, version: 2.6.5"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Faults of the surroundings at start-up. A shell starts the program with the
// output arranged as the case says, waits (bounded) until the daily file shows
// the page is ready or the program has ended, and reports which. Standard
// error goes to a file of its own: it must hold nothing but a fatal message.

namespace {

// With bash -c, the word after the script becomes $0, so $0 is the program, $1 the output mode and
// $2 the ready text. In broken mode head keeps ten bytes and exits, leaving the program writing
// into a pipe with no reader. The loop polls at most 1800 times, 0.05 s apart (about 90 s), and
// stops once the ready text is in the daily file or the program has ended; grep -s keeps a missing
// log file quiet. kill -KILL 0 then ends the whole process group, program and script alike.
constexpr const char* kStartScript = R"(
prog=$0; mode=$1; ready=$2; home=$HOME
logs="$home/Library/Logs/com.brevint.trelvo"
case "$mode" in
  pipe)   "$prog" >"$home/stdout" 2>"$home/stderr" & ;;
  broken) "$prog" > >(head -c 10 >/dev/null) 2>"$home/stderr" & ;;
  closed) "$prog" >&- 2>"$home/stderr" & ;;
esac
pid=$!
for _ in $(seq 1800); do
  grep -qsF "$ready" "$logs"/pelvoke-ui_* && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then echo "[alive]"; else wait "$pid"; echo "[ended $?]"; fi
kill -KILL 0
)";

constexpr const char* kFrontendReady = "Frontend ready, starting all forwarding";

// One start-up case: how standard output is arranged, extra environment entries, and what the user
// must be told.
struct StartCase {
    const char* name;
    const char* mode;  // how standard output is given: pipe, broken, closed
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    bool fatal;             // ends with status 101 before the event loop
    const char* reason;     // part of the fatal message: the toolkit's reason
    std::vector<const char*> advice = {};  // also in the fatal message: what the user can do
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUpFaults : public ProgramTest, public ::testing::WithParamInterface<StartCase> {
protected:
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Returns the content of the first entry in the log folder, or empty text when the folder is
    // missing or empty.
    std::string log_file() const {
        const auto folder = home_ / "Library" / "Logs" / "com.brevint.trelvo";
        if (!fs::is_directory(folder)) return {};
        for (const auto& entry : fs::directory_iterator(folder)) return read(entry.path());
        return {};
    }

    // Counts overlapping matches, since each search resumes one character after the last match
    // start: count("aaa", "aa") is 2.
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_P(StartUpFaults, ReachTheUserAsTheyShould) {
    const auto& c = GetParam();
    // The fake agent listens on the same socket path that TRELVO_SOCKET names in the environment
    // below.
    trelvo::testing::FakeAgent agent((home_ / "agent.sock").string());
    ASSERT_TRUE(agent.start());

    ProcessOptions options;
    options.env = {{"HOME", home_.string()},          {"SPDLOG_LEVEL", std::nullopt},
                   {"NO_COLOR", std::nullopt},          {"BV_DEMO_MODE_ENABLED", std::nullopt},
                   {"QT_QPA_PLATFORM", "offscreen"},    {"TRELVO_SOCKET", (home_ / "agent.sock").string()},
                   {"XDG_RUNTIME_DIR", std::nullopt}};  // so the toolkit has a warning to give
    // Case entries go after the base ones; the display cases rely on their later QT_QPA_PLATFORM
    // entry taking effect over the base offscreen value.
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    // 120 s stays above the script's own bound of about 90 s, so the script normally ends first
    // and timed_out marks a hang of the script itself.
    options.timeout = std::chrono::seconds(120);
    auto r = trelvo::platform::run_process("bash", {"-c", kStartScript, TRELVO_BINARY, c.mode, kFrontendReady},
                                           options);
    agent.stop();
    ASSERT_TRUE(r) << r.error().message;
    // The script reports and then kills its own process group, so the run must end that way and
    // not through this time-out.
    ASSERT_FALSE(r->timed_out);
    const std::string err = read(home_ / "stderr");
    const std::string log = log_file();

    if (c.fatal) {
        EXPECT_EQ(r->out, "[ended 101]\n") << err;
        EXPECT_TRUE(err.starts_with("Error while running the app: ")) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // The fatal message must appear exactly once and carry the reason and every line of
        // advice.
        EXPECT_EQ(count(err, "Error while running the app: "), 1u) << err;
        for (const char* advice : c.advice) EXPECT_NE(err.find(advice), std::string::npos) << err;
        EXPECT_EQ(err.find("Reinstalling"), std::string::npos) << "reinstalling does not bring a display: " << err;
        return;
    }
    EXPECT_EQ(r->out, "[alive]\n") << "stderr: " << err << "\nlog: " << log;
    EXPECT_EQ(err, "") << "standard error is for fatal messages only";
    // Each record must reach the daily file exactly once and without colour codes, even when
    // standard output is broken or closed.
    EXPECT_EQ(count(log, "Logging initialized"), 1u) << "each record once in the daily file";
    EXPECT_EQ(log.find("\x1b["), std::string::npos) << "colour codes in the daily file";
    EXPECT_NE(log.find(kFrontendReady), std::string::npos);
    EXPECT_NE(log.find(" WARN qt: QStandardPaths: XDG_RUNTIME_DIR not set"), std::string::npos)
        << "the toolkit's warning belongs in the log";
    if (std::string_view(c.mode) == "pipe") {
        const std::string out = read(home_ / "stdout");
        EXPECT_NE(out.find(kFrontendReady), std::string::npos);
    }
}

// In all three output modes the program must keep running. The display cases take away every
// display or name an unknown platform, and must end with status 101 and advice. The reason text is
// empty where it is never checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFaults,
    ::testing::Values(
        StartCase{"normal_start", "pipe", {}, false, ""},
        StartCase{"standard_output_broken", "broken", {}, false, ""},
        StartCase{"standard_output_closed", "closed", {}, false, ""},
        StartCase{"no_display",
                  "pipe",
                  {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                  true,
                  "could not connect to display",
                  {"Set DISPLAY", "tools/run.sh"}},
        StartCase{"unknown_display_platform", "pipe", {{"QT_QPA_PLATFORM", "bogus"}}, true, "bogus",
                  {"leave QT_QPA_PLATFORM unset", "tools/run.sh"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
