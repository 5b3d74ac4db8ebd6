// The application's own small commands: the demo-mode query and the page's
// log lines, their levels and their cut.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "command_table_fixture.hpp"
#include "log/capture.hpp"

namespace {

using namespace command_table_test;
using trelvo::log::Capture;
using trelvo::log::Level;

struct DemoCase {
    const char* label;
    std::optional<std::string> value;  // none: unset
    bool demo;
};

// gtest prints the case label in test output instead of dumping the struct's bytes.
void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.label; }

class DemoMode : public CommandTable, public ::testing::WithParamInterface<DemoCase> {};

// The variable is set with overwrite on (third argument 1). run_tasks() lets the queued reply
// reach the probe before its result is read.
TEST_P(DemoMode, IsOnOnlyForTheExactWord) {
    if (GetParam().value) ::setenv("BV_DEMO_MODE_ENABLED", GetParam().value->c_str(), 1);
    ASSERT_TRUE(call("get_demo_mode", "{}"));
    runtime_->run_tasks();
    EXPECT_EQ(probe_->result(), GetParam().demo ? "true" : "false");
}

// Only the exact lowercase "true" turns demo mode on. A different case, "1", a leading or trailing
// blank, an empty value or invalid UTF-8 all read as false.
INSTANTIATE_TEST_SUITE_P(Values, DemoMode,
                         ::testing::Values(DemoCase{"unset", std::nullopt, false}, DemoCase{"exact", "true", true},
                                           DemoCase{"capital", "True", false}, DemoCase{"capitals", "TRUE", false},
                                           DemoCase{"digit", "1", false}, DemoCase{"trailing_blank", "true ", false},
                                           DemoCase{"leading_blank", " true", false}, DemoCase{"empty", "", false},
                                           DemoCase{"not_utf8", "tr\xFF" "ue", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The sequence true, false, true catches a cached value: a value read once would answer "true" on
// the second call.
TEST_F(CommandTable, DemoModeIsReadAnewOnEveryCall) {
    for (const char* value : {"true", "false", "true"}) {
        ::setenv("BV_DEMO_MODE_ENABLED", value, 1);
        ASSERT_TRUE(call("get_demo_mode", "{}"));
        runtime_->run_tasks();
        EXPECT_EQ(probe_->result(), std::string(value) == "true" ? "true" : "false");
    }
}

struct LevelCase {
    const char* level;
    Level expected;
};

// Quotes the level so the empty level still shows up in test output.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << '"' << c.level << '"'; }

class FrontendLog : public CommandTable, public ::testing::WithParamInterface<LevelCase> {};

// The message has outer blanks, a newline, quotes, braces and a backslash. It must come through
// byte for byte after the "[FRONTEND] " prefix, under target trelvo_lib, and the command answers
// "null".
TEST_P(FrontendLog, MapsTheLevelAndKeepsTheMessage) {
    const std::string message = "  two\nlines \"quoted\" {} \\ ";
    Capture capture;
    nlohmann::json args{{"level", GetParam().level}, {"message", message}};
    ASSERT_TRUE(call("log_frontend_message", args.dump()));
    EXPECT_EQ(probe_->result(), "null");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, GetParam().expected);
    EXPECT_EQ(records[0].target, "trelvo_lib");
    EXPECT_EQ(records[0].message, "[FRONTEND] " + message);
}

// Only the exact lowercase "error", "warn", "debug" and "info" pick their own level. "log", mixed
// or upper case, "TRACE" and the empty string all log at Info.
INSTANTIATE_TEST_SUITE_P(Levels, FrontendLog,
                         ::testing::Values(LevelCase{"log", Level::Info}, LevelCase{"error", Level::Error},
                                           LevelCase{"warn", Level::Warn}, LevelCase{"debug", Level::Debug},
                                           LevelCase{"info", Level::Info}, LevelCase{"WARN", Level::Info},
                                           LevelCase{"Error", Level::Info}, LevelCase{"TRACE", Level::Info},
                                           LevelCase{"INFO", Level::Info}, LevelCase{"", Level::Info}),
                         [](const auto& info) {
                             // gtest needs non-empty parameter names, so the empty level becomes
                             // "empty". Every other name gets the case index appended, which keeps
                             // the names unique.
                             std::string name = info.param.level;
                             return name.empty() ? std::string("empty") : name + "_" + std::to_string(info.index);
                         });

struct CutCase {
    const char* label;
    std::string message;
    std::string logged;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class FrontendLogCut : public CommandTable, public ::testing::WithParamInterface<CutCase> {};

// A page cannot fill the disk: a line past 16 KiB keeps its start, never half
// a character, and says how long it was.
TEST_P(FrontendLogCut, KeepsTheStartAndSaysItWasCut) {
    Capture capture;
    // Every case logs at "log" level, so only the message cut is tested here.
    nlohmann::json args{{"level", "log"}, {"message", GetParam().message}};
    ASSERT_TRUE(call("log_frontend_message", args.dump()));
    EXPECT_EQ(probe_->result(), "null");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "[FRONTEND] " + GetParam().logged);
}

// Exactly the 16 KiB limit, 16384 bytes.
const std::string kFull(16 * 1024, 'a');

// Traces: 16385 bytes keep the first 16384 and report 16385 in all. 8 << 20 = 8388608 bytes. In
// the last case, 16383 'a' + 2-byte "é" + "tail" = 16389; the é would straddle the limit, so it is
// dropped whole and 16383 bytes are kept.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FrontendLogCut,
    ::testing::Values(CutCase{"exactly_the_limit", kFull, kFull},
                      CutCase{"one_past", kFull + "b", kFull + " [... cut, 16385 bytes in all]"},
                      CutCase{"eight_megabytes", std::string(8 << 20, 'x'),
                              std::string(16 * 1024, 'x') + " [... cut, 8388608 bytes in all]"},
                      // "é" is two bytes; its second would be the first one past the limit.
                      CutCase{"never_half_a_character", std::string(16 * 1024 - 1, 'a') + "\xC3\xA9tail",
                              std::string(16 * 1024 - 1, 'a') + " [... cut, 16389 bytes in all]"}),
    [](const auto& info) { return std::string(info.param.label); });

// An empty message still produces a record: the prefix alone, at Debug.
TEST_F(CommandTable, FrontendLogOfAnEmptyMessageIsThePrefixAlone) {
    Capture capture;
    ASSERT_TRUE(call("log_frontend_message", R"({"level":"debug","message":""})"));
    EXPECT_TRUE(capture.contains(Level::Debug, "[FRONTEND] "));
}

}  // namespace
