// The old text form of property lists, read through the focus-flag entry
// point: valid inputs must reach the flag, broken ones must fail cleanly.

#include <gtest/gtest.h>

#include <string>

#include "helpers/focus.hpp"

namespace trelvo::helpers {
namespace {

// Top-level message expected from focus_mode_from_plist whenever the input cannot be read at all;
// the specific reason goes in causes.
constexpr const char* kParseError = "Failed to parse plist data to a plist Value struct";
// Message for a document that parses but holds a non-boolean under the focus key.
constexpr const char* kNotBool =
    "Expected a boolean for NSStatusItem Visible FocusModes. This can happen when DnD is disabled.";

struct ReadCase {
    const char* name;
    std::string text;
    bool expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFormReads : public testing::TestWithParam<ReadCase> {};

TEST_P(TextFormReads, FindsTheFlag) {
    const auto result = focus_mode_from_plist(GetParam().text);
    // On failure, the error's debug text is streamed so the parse reason shows. Stopping here
    // keeps *result from being read on an error.
    ASSERT_TRUE(result.has_value()) << result.error().debug();
    EXPECT_EQ(*result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormReads,
    testing::Values(
        ReadCase{"yes", R"({ "NSStatusItem Visible FocusModes" = <*BY>; })", true},
        ReadCase{"no", R"({ "NSStatusItem Visible FocusModes" = <*BN>; })", false},
        ReadCase{"single_quotes", R"({ 'NSStatusItem Visible FocusModes' = <*BY>; })", true},
        ReadCase{"octal_escape", R"({ "NSStatusItem\040Visible FocusModes" = <*BY>; })", true},
        ReadCase{"unicode_escape", R"({ "NSStatusItem \U0056isible FocusModes" = <*BY>; })", true},
        ReadCase{"escaped_quote_in_other_key", R"({ "say \"hi\"\\" = x; "NSStatusItem Visible FocusModes" = <*BY>; })",
                 true},
        ReadCase{"comments_everywhere",
                 "/* head */ { // line\n \"NSStatusItem Visible FocusModes\" /* k */ = /* v */ <*BY> ; } // tail",
                 true},
        ReadCase{"no_space_at_all", R"({"NSStatusItem Visible FocusModes"=<*BY>;})", true},
        ReadCase{"utf8_bom", "\xEF\xBB\xBF{ \"NSStatusItem Visible FocusModes\" = <*BY>; }", true},
        ReadCase{"every_value_kind",
                 R"({ a = ( 1, "two", <0aff>, <*I-3>, <*R2.5e3>, <*D2001-01-01 00:00:00 +0000>, {}, () , );)"
                 R"( b/c:d.e-f_$ = <>; "NSStatusItem Visible FocusModes" = <*BY>; })",
                 true},
        ReadCase{"key_is_matched_exactly", R"({ "NSStatusItem Visible FocusModes " = <*BY>; })", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::string text;
    const char* message;
    // When cause is set, the error must carry exactly that one cause; otherwise causes go
    // unchecked.
    const char* cause;  // nullptr: any cause
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TextFormErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(TextFormErrors, FailWithAReadableReason) {
    const auto result = focus_mode_from_plist(GetParam().text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, GetParam().message);
    if (GetParam().cause) {
        // The size is asserted before front(), so front() is never called on an empty list.
        ASSERT_EQ(result.error().causes.size(), 1u);
        EXPECT_EQ(result.error().causes.front(), GetParam().cause);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormErrors,
    testing::Values(
        // A bare 1 is a string in this form, not a boolean.
        ErrorCase{"string_is_not_a_boolean", R"({ "NSStatusItem Visible FocusModes" = 1; })", kNotBool, nullptr},
        ErrorCase{"dictionary_is_not_a_boolean", R"({ "NSStatusItem Visible FocusModes" = { on = <*BY>; }; })",
                  kNotBool, nullptr},
        ErrorCase{"top_level_string", "hello", "Expected a dictionary in the plist", nullptr},
        ErrorCase{"missing_semicolon", "\n{\n  a = b\n}", kParseError, "expected ';' but found '}' at line 4, column 1"},
        ErrorCase{"unterminated_dictionary", "{ a = b;", kParseError, "unterminated dictionary at line 1, column 9"},
        ErrorCase{"unterminated_string", R"({ a = "b; })", kParseError, nullptr},
        ErrorCase{"unterminated_comment", "{ /* a = b; }", kParseError, nullptr},
        ErrorCase{"odd_hex_digits", "{ a = <abc>; }", kParseError, nullptr},
        ErrorCase{"bad_hex_digit", "{ a = <zz>; }", kParseError, nullptr},
        ErrorCase{"unknown_typed_value", "{ a = <*Q1>; }", kParseError, nullptr},
        ErrorCase{"bad_typed_integer", "{ a = <*I1x>; }", kParseError, nullptr},
        ErrorCase{"bad_typed_date", "{ a = <*D2024-13-01 00:00:00 +0000>; }", kParseError, nullptr},
        ErrorCase{"array_without_commas", "( a b )", kParseError, nullptr},
        ErrorCase{"content_after_the_value", "{} x", kParseError, nullptr},
        ErrorCase{"only_white_space", " \n\t", kParseError, nullptr},
        ErrorCase{"nested_too_deeply", std::string(100000, '('), kParseError, nullptr},
        ErrorCase{"broken_binary", "bplist00 not really", kParseError, "invalid binary property list: too short"},
        ErrorCase{"broken_xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", kParseError, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::helpers
