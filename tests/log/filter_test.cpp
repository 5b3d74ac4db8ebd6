/*
 * Checks how Filter::for_output turns an optional filter variable into rules, and how
 * FilteredSink::allows decides, per level and target, whether a record is written. A table of
 * cases pairs each variable with level and target probes. The parameterised test builds one sink
 * per case over a null sink, so only the decision is observed, never any output. Two further tests
 * pin the exact parse error texts and the rule list left after the fixed own-target rule replaces
 * one from the variable.
 */
#include "log/filter.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <optional>
#include <string>

#include "log/filtered_sink.hpp"

namespace trelvo::log {
namespace {

// One probe: the target and level handed to allows, and whether the case expects that record to be
// written.
struct Check {
    const char* target;
    Level level;
    bool written;
};

// A named scenario: nullopt models an unset variable, while a string is the raw variable text,
// parsed as given with its blanks and letter case.
struct FilterCase {
    const char* name;
    std::optional<std::string> variable;
    std::vector<Check> checks;
};

// gtest calls PrintTo to label parameters, so a failure shows the case name instead of a byte dump
// of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class OutputFilterTest : public testing::TestWithParam<FilterCase> {};

// What one output writes: the filter built from the variable, then the cap.
TEST_P(OutputFilterTest, WritesExactlyTheExpectedRecords) {
    const auto& c = GetParam();
    // Converts the case's optional string into the optional string_view for_output takes; the view
    // points into the parameter that GetParam returns, which lives for the whole test.
    auto filter = Filter::for_output(c.variable ? std::optional<std::string_view>(*c.variable) : std::nullopt);
    // A parse failure stops this case with the parser's message, before the empty result would be
    // dereferenced below.
    ASSERT_TRUE(filter) << filter.error().message;
    // The null sink throws records away, so this only exercises allows, which applies the parsed
    // filter and then the DEBUG cap.
    FilteredSink output(*filter, std::make_shared<spdlog::sinks::null_sink_mt>());
    for (const auto& check : c.checks)
        EXPECT_EQ(output.allows(check.level, check.target), check.written)
            << check.target << " at level " << static_cast<int>(check.level);
}

using L = Level;
// Taken together, the table expects these rules. With no rule from the variable, other targets get
// INFO and the own targets get DEBUG. Any rule from the variable removes that INFO default. Any
// level finer than DEBUG is capped at DEBUG. The most specific matching prefix wins, compared byte
// by byte. For example, with "info,trelvo_lib::connection=error", trelvo_lib::connection::grpc is
// let through only at ERROR, while trelvo_lib::helpers still passes DEBUG.
INSTANTIATE_TEST_SUITE_P(
    Matrix, OutputFilterTest,
    testing::Values(
        FilterCase{"unset",
                   std::nullopt,
                   {{"hyper::client", L::Info, true},
                    {"hyper::client", L::Debug, false},
                    {"trelvo", L::Debug, true},
                    {"trelvo_lib::connection::grpc", L::Debug, true},
                    {"trelvo_lib", L::Trace, false},
                    {"trelv", L::Debug, false}}},
        FilterCase{"empty",
                   "",
                   {{"hyper::client", L::Info, true},
                    {"hyper::client", L::Debug, false},
                    {"trelvo_lib", L::Debug, true},
                    {"trelvo_lib", L::Trace, false}}},
        FilterCase{"only empty items give the default",
                   " , ,",
                   {{"hyper", L::Info, true}, {"trelvo_lib", L::Debug, true}}},
        FilterCase{"global warn drops the info default",
                   "warn",
                   {{"hyper", L::Info, false},
                    {"hyper", L::Warn, true},
                    {"trelvo_lib", L::Debug, true},
                    {"trelvo", L::Debug, true}}},
        FilterCase{"global trace is capped at debug",
                   "trace",
                   {{"hyper", L::Debug, true}, {"hyper", L::Trace, false}, {"trelvo_lib", L::Trace, false}}},
        FilterCase{"trelvo=trace is replaced by trelvo=debug",
                   "trelvo=trace",
                   {{"trelvo_lib::connection::conn", L::Debug, true},
                    {"trelvo_lib::connection::conn", L::Trace, false},
                    {"trelvo", L::Trace, false},
                    // The variable gave a rule, so no INFO default: other targets are not covered.
                    {"hyper", L::Error, false}}},
        FilterCase{"trelvo_lib=warn is more specific than trelvo",
                   "trelvo_lib=warn",
                   {{"trelvo_lib", L::Info, false},
                    {"trelvo_lib", L::Warn, true},
                    {"trelvo_lib::connection::grpc", L::Info, false},
                    {"trelvo", L::Debug, true},
                    {"hyper", L::Error, false}}},
        FilterCase{"a more specific module wins for its targets only",
                   "info,trelvo_lib::connection=error",
                   {{"trelvo_lib::connection::grpc", L::Warn, false},
                    {"trelvo_lib::connection::grpc", L::Error, true},
                    {"trelvo_lib::helpers", L::Debug, true},
                    {"hyper", L::Info, true},
                    {"hyper", L::Debug, false}}},
        FilterCase{"module trace still capped",
                   "trelvo_lib::connection=trace",
                   {{"trelvo_lib::connection::grpc", L::Debug, true},
                    {"trelvo_lib::connection::grpc", L::Trace, false}}},
        FilterCase{"off silences other targets only",
                   "off",
                   {{"hyper", L::Error, false}, {"trelvo_lib", L::Debug, true}}},
        FilterCase{"names in any case with blanks, later rule of a target wins",
                   "WARNING ,  hyper = Debug,hyper=ERROR,",
                   {{"hyper::proto", L::Warn, false},
                    {"hyper::proto", L::Error, true},
                    {"tokio", L::Info, false},
                    {"tokio", L::Warn, true}}},
        FilterCase{"the facility's short and severe names",
                   "err,hyper=critical",
                   {{"tokio", L::Warn, false},
                    {"tokio", L::Error, true},
                    {"hyper", L::Error, false},
                    {"trelvo_lib", L::Debug, true}}},
        FilterCase{"prefixes match byte-wise",
                   "error,hyp=debug",
                   {{"hyper", L::Debug, true}, {"hy", L::Warn, false}}}));

// A variable that must not parse, and the exact error text expected from it.
struct BadDirective {
    const char* variable;
    const char* message;
};

TEST(FilterParse, RejectsWhatDoesNotParseWithTheParsersMessage) {
    // Each message quotes only the offending item: "info,loud" reports "loud" alone. "a=b=c" shows
    // the split is at the first '=', so "b=c" is taken as the level, and "trelvo=" reports an
    // empty level name.
    const BadDirective cases[] = {
        {"trelvo=loud", "invalid filter directive \"trelvo=loud\": unknown level \"loud\""},
        {"info,loud", "invalid filter directive \"loud\": unknown level \"loud\""},
        {"=info", "invalid filter directive \"=info\": empty target"},
        {"trelvo=", "invalid filter directive \"trelvo=\": unknown level \"\""},
        {"a=b=c", "invalid filter directive \"a=b=c\": unknown level \"b=c\""},
    };
    for (const auto& c : cases) {
        auto filter = Filter::for_output(c.variable);
        // The ASSERT stops the test at the first case that parses, because reading error() from a
        // successful result would be invalid.
        ASSERT_FALSE(filter) << c.variable;
        EXPECT_EQ(filter.error().message, c.message);
    }
}

TEST(FilterParse, OwnRuleReplacesExactTargetAndKeepsOthers) {
    // The variable's trelvo=off comes back as trelvo at Debug, since the fixed rule replaces it.
    // trelvo_lib is a different exact target despite sharing the prefix, so it keeps Warn.
    auto filter = Filter::for_output("trelvo=off,trelvo_lib=warn");
    ASSERT_TRUE(filter);
    const std::vector<FilterRule> expected{{"trelvo", Level::Debug}, {"trelvo_lib", Level::Warn}};
    // Whole-vector equality also fixes the order of the rules and shows no INFO default was added.
    EXPECT_EQ(filter->rules(), expected);
}

}  // namespace
}  // namespace trelvo::log
