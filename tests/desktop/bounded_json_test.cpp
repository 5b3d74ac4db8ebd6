// JSON from the page: nesting beyond the limit is refused while parsing (a
// hostile text used to overflow the stack later), and so are more values than
// the limit (a short text of small numbers made a tree many times its size);
// brackets inside strings are text, and a text that does not parse says why.
// Objects keep their keys as the library's own parser keeps them, small or
// large, repeated keys included.

#include <gtest/gtest.h>

#include <string>

#include "base/json_text.hpp"
#include "desktop/bounded_json.hpp"
#include "desktop/json_args.hpp"

namespace trelvo::desktop {
namespace {

std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// An array of `count` ones: count + 1 values.
std::string ones(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "1" : ",1";
    return text + "]";
}

// An object of `count` keys where every `repeat`-th key is one seen before.
std::string keys(std::size_t count, std::size_t repeat) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = i % repeat == repeat - 1 ? i / 3 : i;
        text += (i == 0 ? "\"k" : ",\"k") + std::to_string(k) + "\":" + std::to_string(i);
    }
    return text + "}";
}

struct Case {
    const char* name;
    std::string text;
    const char* error;  // a part of the reason, or nullptr when the text is accepted
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BoundedJson : public ::testing::TestWithParam<Case> {};

TEST_P(BoundedJson, AcceptsOrGivesTheReason) {
    const Case& c = GetParam();
    auto ordered = parse_bounded_json<Json>(c.text);
    auto plain = parse_bounded_json<nlohmann::json>(c.text);
    if (c.error == nullptr) {
        ASSERT_TRUE(ordered.has_value()) << ordered.error().message;
        ASSERT_TRUE(plain.has_value()) << plain.error().message;
        EXPECT_EQ(json_text(*ordered), json_text(Json::parse(c.text)));
        return;
    }
    ASSERT_FALSE(ordered.has_value());
    ASSERT_FALSE(plain.has_value());
    EXPECT_NE(ordered.error().message.find(c.error), std::string::npos) << ordered.error().message;
    EXPECT_EQ(ordered.error().message, plain.error().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoundedJson,
    ::testing::Values(
        Case{"arrays_at_the_limit", nested(kMaxJsonDepth), nullptr},
        Case{"arrays_one_past_the_limit", nested(kMaxJsonDepth + 1), "nested deeper than 256 levels"},
        Case{"objects_one_past_the_limit", nested(kMaxJsonDepth + 1, R"({"a":)", "}"), "nested deeper than 256 levels"},
        Case{"hundred_thousand_levels", nested(100000), "nested deeper than 256 levels"},
        Case{"unclosed_hundred_thousand_levels", std::string(100000, '['), "nested deeper than 256 levels"},
        Case{"values_at_the_limit", ones(kMaxJsonValues - 1), nullptr},
        Case{"values_one_past_the_limit", ones(kMaxJsonValues), "more than 1048576 values"},
        Case{"brackets_inside_strings_are_text", R"({"a":")" + std::string(1000, '[') + R"(\"[[["})", nullptr},
        Case{"number_too_large", R"({"width":1e400})", "number overflow parsing '1e400'"},
        Case{"truncated", R"({"width":)", "parse error"},
        Case{"trailing_text", "{} {}", "parse error"},
        Case{"empty", "", "parse error"},
        Case{"repeated_keys_keep_their_first_place_and_last_value", R"({"b":1,"a":2,"b":3,"c":{"x":1,"x":[2]}})",
             nullptr},
        Case{"a_large_object_with_repeats", keys(3000, 7), nullptr},
        Case{"large_objects_nested_with_repeats", R"({"k0":)" + keys(100, 3) + R"(,"outer":[)" + keys(40, 9) + "," +
                                                      keys(200, 50) + R"(],"k0":)" + keys(20, 2) + "}",
             nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedJsonArgs, CommandArgumentsBeyondTheLimitAreRefusedWithTheCommandsName) {
    auto args = Args::parse("plugin:event|emit", R"({"event":"x","payload":)" + nested(100000) + "}");
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error().message, "invalid args for command plugin:event|emit: nested deeper than 256 levels");
}

}  // namespace
}  // namespace trelvo::desktop
