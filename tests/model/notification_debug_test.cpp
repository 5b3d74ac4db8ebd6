/*
 * Checks that debug() renders package records, notifications, lists of notifications and emit
 * batches as exact single-line text. Each case's actual string is built when the suite is
 * instantiated and then compared whole against a literal. Field names are written before their
 * values, optional fields appear as Some(...) or None, and enums appear by name. Strings are
 * quoted with escapes. Lists are bracketed and separated by a comma and a space.
 */
#include <gtest/gtest.h>

#include "event/objects/notification.hpp"

namespace trelvo::event::objects {
namespace {

struct DebugCase {
    const char* name;
    std::string actual;
    std::string expected;
};

// gtest prints a parameter with this when a case fails, so only the case name appears instead of
// both long strings.
void PrintTo(const DebugCase& c, std::ostream* os) { *os << c.name; }

class DebugForm : public testing::TestWithParam<DebugCase> {};

TEST_P(DebugForm, ReadsLikeTheRecord) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

const PackageInfo kSafari{"Safari", "17.1", true};
// kFullDebug splices in this text for the first package, so the package form is checked once and
// reused inside the full record.
const std::string kSafariDebug = R"(PackageInfo { name: "Safari", version: "17.1", is_first_party: true })";

// Every optional field except last_reminded_at is set, so one record exercises both Some and None.
// The message holds a quote, a backslash, common escapes and two controls with no short escape.
const Notification kFull{
    .id = "n-1",
    .title = NotificationTitle::InstallUpdates,
    .status = NotificationStatus::Awaiting,
    .created_at = 1700000000,
    .deadline_at = -5,
    .last_reminded_at = std::nullopt,
    .custom_message = "a\"b\\c\nd\re\tf\x1b" "g\x7f",
    .honor_focus_mode = false,
    .packages = {kSafari, {"Zoom", "5.0", false}},
};
const std::string kFullDebug =
    R"(Notification { id: "n-1", title: InstallUpdates, status: Awaiting, created_at: Some(1700000000), )"
    R"(deadline_at: Some(-5), last_reminded_at: None, custom_message: Some("a\"b\\c\nd\re\tf\u{1b}g\u{7f}"), )"
    R"(honor_focus_mode: Some(false), packages: [)" +
    kSafariDebug + R"(, PackageInfo { name: "Zoom", version: "5.0", is_first_party: false }] })";

// A default Notification has an empty id that is still quoted. Each optional field is None, the
// title and status take their first enumerators, and the package list is [].
const std::string kEmptyDebug =
    R"(Notification { id: "", title: NoUpdates, status: Unspecified, created_at: None, deadline_at: None, )"
    R"(last_reminded_at: None, custom_message: None, honor_focus_mode: None, packages: [] })";

// The lambda turns each case name into the test name, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, DebugForm,
    testing::Values(
        DebugCase{"package", debug(kSafari), kSafariDebug},
        DebugCase{"full_notification", debug(kFull), kFullDebug},
        DebugCase{"empty_notification", debug(Notification{}), kEmptyDebug},
        DebugCase{"unicode_kept_invalid_bytes_replaced", debug(PackageInfo{"Grüße\xff", "", false}),
                  R"(PackageInfo { name: "Grüße�", version: "", is_first_party: false })"},
        DebugCase{"nul_and_c1_controls", debug(PackageInfo{std::string("a\0b", 3), "\xc2\x85", false}),
                  R"(PackageInfo { name: "a\0b", version: "\u{85}", is_first_party: false })"},
        DebugCase{"list", debug(std::vector{kFull, Notification{}}), "[" + kFullDebug + ", " + kEmptyDebug + "]"},
        DebugCase{"empty_list", debug(std::vector<Notification>{}), "[]"},
        DebugCase{"emit", debug(EmitNotifications{{Notification{}}, true}),
                  "EmitNotifications { notifications: [" + kEmptyDebug + "], should_display_reminder: true }"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::event::objects
