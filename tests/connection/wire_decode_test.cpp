// Strict decoding: what the protocol library would let through with a field
// silently lost fails here, with the field named; what proto3 allows passes.

#include <gtest/gtest.h>

#include "agent/v1/agent.pb.h"
#include "connection/wire_decode.hpp"

namespace trelvo::connection {
namespace {

// Each value is narrowed to one char, so high values such as 0xFF give the single byte 0xFF rather
// than failing; the tests rely on this to build bytes that are not valid UTF-8.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// One row of the table: error_part is a piece of text the decode error must contain, and nullptr
// means the bytes must decode without error.
struct DecodeCase {
    const char* name;
    std::string bytes;
    const char* error_part;  // nullptr: decodes
};

// Every row is decoded as a WatchNotificationsResponse: the first rows are inputs proto3 accepts,
// and the rest must fail with a message naming the field at fault.
TEST(DecodeStrict, NotificationsResponses) {
    const DecodeCase cases[] = {
        {"empty_message_is_an_empty_batch", "", nullptr},
        {"one_notification", bytes({0x12, 0x05, 0x0A, 0x03, 'a', 'b', 'c'}), nullptr},
        {"unknown_field_is_skipped", bytes({0x12, 0x02, 0x0A, 0x00, 0x98, 0x01, 0x07}), nullptr},
        {"unknown_type_number_is_kept", bytes({0x12, 0x02, 0x10, 0x07}), nullptr},
        {"bool_any_non_zero_varint", bytes({0x12, 0x02, 0x50, 0x05}), nullptr},
        {"text_not_utf8", bytes({0x12, 0x04, 0x0A, 0x02, 0xFF, 0xFE}), "agent.v1.Notification.id is not valid UTF-8"},
        {"truncated", bytes({0x12, 0x05, 0x0A, 0x03, 0x61}), "agent.v1.WatchNotificationsResponse.notifications is cut short"},
        {"truncated_varint", bytes({0x08, 0x80}), "agent.v1.WatchNotificationsResponse.action is cut short"},
        {"wrong_wire_type_top_level", bytes({0x0A, 0x01, 0x00}),
         "agent.v1.WatchNotificationsResponse.action has wire type 2, not 0"},
        {"wrong_wire_type_nested", bytes({0x12, 0x03, 0x12, 0x01, 0x01}), "agent.v1.Notification.type has wire type 2"},
        {"wrong_wire_type_in_timestamp", bytes({0x12, 0x04, 0x22, 0x02, 0x0D, 0x00}),
         "google.protobuf.Timestamp.seconds has wire type 5, not 0"},
        {"package_name_not_utf8", bytes({0x12, 0x05, 0x5A, 0x03, 0x0A, 0x01, 0xC3}), "agent.v1.Package.name is not valid UTF-8"},
        {"field_key_zero", bytes({0x00, 0x08, 0x01}), "invalid field key"},
    };
    // A fresh message per row keeps fields decoded by one row from showing up in the next.
    for (const auto& c : cases) {
        ::agent::v1::WatchNotificationsResponse out;
        auto decoded = decode_strict(c.bytes, out);
        if (c.error_part == nullptr) {
            // The streamed text is built only when the expectation fails, so error() is read only
            // when there is an error to show.
            EXPECT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().message;
        } else {
            ASSERT_FALSE(decoded.has_value()) << c.name;
            EXPECT_NE(decoded.error().message.find(c.error_part), std::string::npos)
                << c.name << ": " << decoded.error().message;
            // A failure deep inside a nested message is still reported under the outer type's
            // prefix, followed by the name of the inner field.
            EXPECT_TRUE(decoded.error().message.starts_with("cannot decode agent.v1.WatchNotificationsResponse"))
                << c.name;
        }
    }
}

// The same strictness holds for the other response types, not only for notifications.
TEST(DecodeStrict, CommandsResponsesAndHealth) {
    ::agent::v1::WatchCommandsResponse commands;
    // A branding command "IT", then one whose text is not UTF-8.
    ASSERT_TRUE(decode_strict(bytes({0x0A, 0x06, 0x0A, 0x04, 0x0A, 0x02, 'I', 'T'}), commands).has_value());
    EXPECT_EQ(commands.command().set_branding_message().branding_message(), "IT");
    // The same commands object is decoded into again; only the refusal and its message are
    // checked, not what the object holds afterwards.
    auto bad = decode_strict(bytes({0x0A, 0x06, 0x0A, 0x04, 0x0A, 0x02, 0xFF, 0xFE}), commands);
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message.find("agent.v1.CommandSetBrandingMessage.branding_message is not valid UTF-8"),
              std::string::npos);
    // The top-level field must arrive with the wire type its declaration expects.
    EXPECT_FALSE(decode_strict(bytes({0x08, 0x01}), commands).has_value());

    ::agent::v1::HealthCheckResponse health;
    // A valid health response must decode and set healthy.
    EXPECT_TRUE(decode_strict(bytes({0x0A, 0x01, '4', 0x10, 0x01}), health).has_value());
    EXPECT_TRUE(health.healthy());
    // Both malformed health inputs must be refused, not decoded with a field dropped.
    EXPECT_FALSE(decode_strict(bytes({0x10, 0x01, 0x0A}), health).has_value());
    EXPECT_FALSE(decode_strict(bytes({0x15, 0x01, 0x00, 0x00, 0x00}), health).has_value());  // healthy as fixed32
}

}  // namespace
}  // namespace trelvo::connection
