// Wire-to-model conversion of the agent's notifications, field by field.

#include <gtest/gtest.h>

#include <functional>

#include "connection/convert.hpp"
#include "connection/wire_debug.hpp"

namespace trelvo::connection {
namespace {

using event::objects::Notification;
using event::objects::NotificationStatus;
using event::objects::NotificationTitle;
using event::objects::PackageInfo;

// Every wire record starts with id n-1 and then takes the case's edit, so a case states only what
// differs.
agent::v1::Notification wire(std::function<void(agent::v1::Notification&)> edit) {
    agent::v1::Notification n;
    n.set_id("n-1");
    edit(n);
    return n;
}

// Builds a protobuf Timestamp from its two fields.
google::protobuf::Timestamp at(std::int64_t seconds, std::int32_t nanos) {
    google::protobuf::Timestamp t;
    t.set_seconds(seconds);
    t.set_nanos(nanos);
    return t;
}

// Pairs an edit of the wire record with the matching change to the expected model record.
struct ConversionCase {
    const char* name;
    std::function<void(agent::v1::Notification&)> edit;
    std::function<void(Notification&)> expect;  // applied to a default record with id "n-1"
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesTheModelRecord) {
    const auto& c = GetParam();
    // This is the base expectation: a wire record with no type set converts to RestartRequired.
    Notification expected;
    expected.id = "n-1";
    expected.title = NotificationTitle::RestartRequired;
    c.expect(expected);

    auto converted = to_model(wire(c.edit));
    ASSERT_TRUE(converted.has_value()) << converted.error().message;
    EXPECT_EQ(*converted, expected);
}

using W = agent::v1::Notification;
using M = Notification;

// Types 0, 1 and 3 all keep RestartRequired, and only 2 gives InstallUpdates. Status 4 maps to
// Awaiting, while 5 and a negative number both become Failed instead of failing the conversion.
INSTANTIATE_TEST_SUITE_P(
    Fields, Conversion,
    ::testing::Values(
        ConversionCase{"type_unspecified", [](W& w) { w.set_type(agent::v1::NotificationType(0)); }, [](M&) {}},
        ConversionCase{"type_reboot", [](W& w) { w.set_type(agent::v1::NotificationType(1)); }, [](M&) {}},
        ConversionCase{"type_patch_policy", [](W& w) { w.set_type(agent::v1::NotificationType(2)); },
                       [](M& m) { m.title = NotificationTitle::InstallUpdates; }},
        ConversionCase{"type_branding_update", [](W& w) { w.set_type(agent::v1::NotificationType(3)); }, [](M&) {}},
        ConversionCase{"status_in_range_keeps_its_number", [](W& w) { w.set_status(agent::v1::NotificationStatus(4)); },
                       [](M& m) { m.status = NotificationStatus::Awaiting; }},
        ConversionCase{"status_5_is_failed", [](W& w) { w.set_status(agent::v1::NotificationStatus(5)); },
                       [](M& m) { m.status = NotificationStatus::Failed; }},
        ConversionCase{"status_negative_is_failed", [](W& w) { w.set_status(agent::v1::NotificationStatus(-1)); },
                       [](M& m) { m.status = NotificationStatus::Failed; }},
        ConversionCase{"timestamps_drop_nanoseconds_without_rounding",
                       [](W& w) {
                           *w.mutable_created_at() = at(1'700'000'000, 999'999'999);
                           *w.mutable_deadline_at() = at(-5, 500'000'000);
                           *w.mutable_last_reminded_at() = at(0, 0);
                       },
                       [](M& m) {
                           // Nanoseconds are cut, not rounded. 1,700,000,000 s plus 999,999,999 ns
                           // stays 1,700,000,000, and -5 s plus half a second keeps -5.
                           m.created_at = 1'700'000'000;
                           m.deadline_at = -5;
                           m.last_reminded_at = 0;  // present though zero
                       }},
        ConversionCase{"absent_texts_and_flags_stay_absent", [](W&) {}, [](M&) {}},
        ConversionCase{"empty_message_stays_present", [](W& w) { w.set_custom_message(""); },
                       [](M& m) { m.custom_message = ""; }},
        ConversionCase{"do_not_disturb_false", [](W& w) { w.set_do_not_disturb(false); },
                       [](M& m) { m.honor_focus_mode = false; }},
        ConversionCase{"do_not_disturb_true", [](W& w) { w.set_do_not_disturb(true); },
                       [](M& m) { m.honor_focus_mode = true; }},
        ConversionCase{"empty_id_stays_empty", [](W& w) { w.set_id(""); }, [](M& m) { m.id = ""; }},
        ConversionCase{"policy_id_is_dropped", [](W& w) { w.set_policy_id("policy-9"); }, [](M&) {}},
        ConversionCase{"packages_keep_wire_order",
                       [](W& w) {
                           // zeta is added before Alpha and the expectation keeps that order, so
                           // conversion does not sort. An unset is_first_party becomes false.
                           auto* b = w.add_packages();
                           b->set_name("zeta");
                           b->set_version("2");
                           auto* a = w.add_packages();
                           a->set_name("Alpha");
                           a->set_version("1.0");
                           a->set_is_first_party(true);
                       },
                       [](M& m) { m.packages = {PackageInfo{"zeta", "2", false}, PackageInfo{"Alpha", "1.0", true}}; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One unknown type among three records fails the whole batch, not just its own record, and the
// error names the number. 4, 7 and -1 are each refused here, while 0 to 3 convert in the cases
// above.
TEST(Conversion, UnknownTypeFailsTheWholeBatch) {
    for (int type : {4, 7, -1}) {
        agent::v1::WatchNotificationsResponse batch;
        *batch.add_notifications() = wire([](W&) {});
        *batch.add_notifications() = wire([&](W& w) { w.set_type(agent::v1::NotificationType(type)); });
        *batch.add_notifications() = wire([](W&) {});

        auto converted = to_model(std::move(batch));
        ASSERT_FALSE(converted.has_value()) << type;
        EXPECT_EQ(converted.error().message, "unknown enumeration value " + std::to_string(type));
    }
}

// A response with no notifications converts to an empty list rather than an error.
TEST(Conversion, BatchWithoutNotificationsIsAnEmptyList) {
    auto converted = to_model(agent::v1::WatchNotificationsResponse{});
    ASSERT_TRUE(converted.has_value());
    EXPECT_TRUE(converted->empty());
}

// debug prints a record field by field. An unknown type shows as its number and a known status by
// its name. Unset optional fields print as None and set ones wrapped in Some. Inner quotes are
// escaped with a backslash, and a package's unset fields print as their defaults.
TEST(WireDebug, NamesKnownValuesAndNumbersUnknownOnes) {
    auto n = wire([](W& w) {
        w.set_type(agent::v1::NotificationType(7));
        w.set_status(agent::v1::NotificationStatus(2));
        *w.mutable_deadline_at() = at(10, 5);
        w.set_custom_message("say \"hi\"");
        w.add_packages()->set_name("p");
    });
    EXPECT_EQ(debug(n),
              "Notification { id: \"n-1\", r#type: 7, policy_id: None, created_at: None, last_reminded_at: None, "
              "deadline_at: Some(Timestamp { seconds: 10, nanos: 5 }), status: InProgress, "
              "custom_message: Some(\"say \\\"hi\\\"\"), do_not_disturb: None, "
              "packages: [Package { name: \"p\", version: \"\", is_first_party: false }] }");
    // The name helpers take raw numbers. A known one gives its enumerator's name, and an unknown
    // one such as -3 comes back as its decimal text.
    EXPECT_EQ(notification_type_name(2), "PatchPolicy");
    EXPECT_EQ(notification_status_name(-3), "-3");
}

}  // namespace
}  // namespace trelvo::connection
