/*
 * Pins the exact compact JSON that to_json writes for a notification, an emit batch and a list of
 * notifications, with no spaces between tokens. Absent optional fields become null, enums are
 * written by name, and packages carry only name and version. Negative times keep their sign.
 * Invalid UTF-8 is replaced so the output still parses, and control characters are escaped so they
 * survive a round trip through nlohmann::json.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "event/objects/notification.hpp"

namespace trelvo::event::objects {
namespace {

Notification full_notification() {
    return Notification{
        .id = "n-1",
        .title = NotificationTitle::RestartRequired,
        .status = NotificationStatus::InProgress,
        .created_at = 1700000000,
        .deadline_at = -5,
        .last_reminded_at = 1700000100,
        .custom_message = "Say \"hi\"\\ now\n\t\x01",
        .honor_focus_mode = true,
        .packages = {{"Safari", "17.1", true}, {"Zoom \"Pro\"", "5.0", false}},
    };
}

// expected is kept as a C string so the literal in each case is compared byte for byte with the
// produced text.
struct JsonCase {
    const char* name;
    std::string actual;
    const char* expected;
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class NotificationJson : public testing::TestWithParam<JsonCase> {};

// The compare is on the raw string, so key order and the absence of white space are part of the
// contract, not just the parsed value.
TEST_P(NotificationJson, WritesTheExactCompactForm) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Records, NotificationJson,
    testing::Values(
        // Negative seconds keep their sign, escapes keep the payload valid and
        // is_first_party never reaches the page.
        JsonCase{"full", to_json(full_notification()),
                 R"({"id":"n-1","title":"RestartRequired","status":"InProgress","created_at":1700000000,)"
                 R"("deadline_at":-5,"last_reminded_at":1700000100,"custom_message":"Say \"hi\"\\ now\n\t\u0001",)"
                 R"("honor_focus_mode":true,"packages":[{"name":"Safari","version":"17.1"},)"
                 R"({"name":"Zoom \"Pro\"","version":"5.0"}]})"},
        JsonCase{"all_absent", to_json(Notification{}),
                 R"({"id":"","title":"NoUpdates","status":"Unspecified","created_at":null,"deadline_at":null,)"
                 R"("last_reminded_at":null,"custom_message":null,"honor_focus_mode":null,"packages":[]})"},
        JsonCase{"focus_flag_false",
                 to_json(Notification{.id = "x", .honor_focus_mode = false}),
                 R"({"id":"x","title":"NoUpdates","status":"Unspecified","created_at":null,"deadline_at":null,)"
                 R"("last_reminded_at":null,"custom_message":null,"honor_focus_mode":false,"packages":[]})"},
        JsonCase{"empty_batch", to_json(EmitNotifications{{}, true}),
                 R"({"notifications":[],"should_display_reminder":true})"},
        JsonCase{"batch_keeps_list_order",
                 to_json(EmitNotifications{{Notification{.id = "b"}, Notification{.id = "a"}}, false}),
                 R"({"notifications":[{"id":"b","title":"NoUpdates","status":"Unspecified","created_at":null,)"
                 R"("deadline_at":null,"last_reminded_at":null,"custom_message":null,"honor_focus_mode":null,)"
                 R"("packages":[]},{"id":"a","title":"NoUpdates","status":"Unspecified","created_at":null,)"
                 R"("deadline_at":null,"last_reminded_at":null,"custom_message":null,"honor_focus_mode":null,)"
                 R"("packages":[]}],"should_display_reminder":false})"},
        JsonCase{"empty_list", to_json(std::vector<Notification>{}), "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list form must equal the single forms joined by a bare comma inside brackets; with two
// elements that gives "[" + a + "," + b + "]", without the space the debug form uses.
TEST(NotificationJsonList, IsAnArrayOfTheSingleForms) {
    const auto first = full_notification();
    const Notification second{.id = "2"};
    EXPECT_EQ(to_json(std::vector{first, second}), "[" + to_json(first) + "," + to_json(second) + "]");
}

// Every title and status is checked by parsing the output and reading one key. That way the check
// does not depend on how the other fields are written.
TEST(NotificationJsonNames, EveryTitleAndStatusIsWrittenByName) {
    const std::pair<NotificationTitle, const char*> titles[] = {
        {NotificationTitle::NoUpdates, "NoUpdates"},
        {NotificationTitle::RestartRequired, "RestartRequired"},
        {NotificationTitle::RestartInitiated, "RestartInitiated"},
        {NotificationTitle::InstallUpdates, "InstallUpdates"},
        {NotificationTitle::InstallStarted, "InstallStarted"},
        {NotificationTitle::SomethingFailed, "SomethingFailed"},
    };
    for (const auto& [title, name] : titles) {
        const auto json = nlohmann::json::parse(to_json(Notification{.title = title}));
        EXPECT_EQ(json["title"], name);
    }
    const std::pair<NotificationStatus, const char*> statuses[] = {
        {NotificationStatus::Unspecified, "Unspecified"}, {NotificationStatus::Pending, "Pending"},
        {NotificationStatus::InProgress, "InProgress"},   {NotificationStatus::Failed, "Failed"},
        {NotificationStatus::Awaiting, "Awaiting"},
    };
    for (const auto& [status, name] : statuses) {
        const auto json = nlohmann::json::parse(to_json(Notification{.status = status}));
        EXPECT_EQ(json["status"], name);
    }
}

// Each stray byte in the id, 0xff and 0xfe, becomes its own replacement sequence, so two appear.
// The lone lead byte 0xc3 in the message yields one. The version's cut-off sequence is only
// required to leave the output parseable.
TEST(NotificationJsonSafety, InvalidUtf8IsReplacedAndTheOutputStaysValid) {
    Notification n{.id = "bad\xff\xfe" "id", .custom_message = "\xc3"};
    n.packages.push_back({"pkg\x80", "1\xe2\x82", false});
    std::string json;
    // ASSERT stops the test here if to_json throws, because an empty json would make the parse
    // below fail for an unrelated reason.
    ASSERT_NO_THROW(json = to_json(EmitNotifications{{n}, true}));
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["notifications"][0]["id"], "bad\xEF\xBF\xBD\xEF\xBF\xBDid");
    EXPECT_EQ(parsed["notifications"][0]["custom_message"], "\xEF\xBF\xBD");
    EXPECT_EQ(parsed["notifications"][0]["packages"][0]["name"], "pkg\xEF\xBF\xBD");
}

// Bytes 1 through 0x1f, plus quote, backslash and slash, must come back unchanged after writing
// and parsing; NUL is left out because the loop starts at 1.
TEST(NotificationJsonSafety, ControlCharactersRoundTrip) {
    std::string every_control;
    for (char c = 1; c < 0x20; ++c) every_control += c;
    every_control += "\"\\/";
    const auto parsed = nlohmann::json::parse(to_json(Notification{.id = every_control}));
    EXPECT_EQ(parsed["id"], every_control);
}

}  // namespace
}  // namespace trelvo::event::objects
