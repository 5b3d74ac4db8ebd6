/*
 * Drives FocusModeFilter with an injected focus-mode check and clock. For each case in a table it
 * checks the order given to a batch of notifications, whether a reminder is asked for, the Info
 * messages logged, and that every record carries the filter's log target. Only one test reads the
 * real time, through the system dependencies, so deadlines are set relative to kNow. Each case
 * builds its own filter and log capture, so no state passes between cases.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "event/objects/filters.hpp"
#include "log/capture.hpp"

namespace trelvo::event::objects {
namespace {

// A fixed clock reading from which every deadline in the table is measured.
constexpr std::int64_t kNow = 1'700'000'000;
// The log target that every captured record must carry, whatever its level.
constexpr const char* kTarget = "trelvo_lib::event::objects::notification::filters";
constexpr const char* kOff = "Focus mode is disabled, emitting all notifications";
constexpr const char* kOn = "Focus mode is enabled, checking first notification";

// The message expected when the first notification after sorting is due within five minutes, with
// the id placed between the fixed words.
std::string within(const char* id) {
    return fmt::format("Notification {} deadline is within 5 minutes, bypassing DND", id);
}
std::string ignores(const char* id) {
    return fmt::format("Notification {} does not honor focus mode, bypassing DND", id);
}

// Deadlines are given relative to kNow.
Notification make(const char* id, std::optional<std::int64_t> in_seconds, std::optional<bool> honor = std::nullopt) {
    // The honour flag stays absent unless given, and the cases require that to behave like false;
    // without in_seconds the deadline stays unset. Example: make("100", 100) gets deadline_at
    // 1'700'000'100.
    Notification n{.id = id, .title = NotificationTitle::RestartRequired, .honor_focus_mode = honor};
    if (in_seconds) n.deadline_at = kNow + *in_seconds;
    return n;
}

struct FilterCase {
    const char* name;
    Result<bool> focus;
    std::vector<Notification> batch;
    std::vector<std::string> expected_order;
    bool expected_reminder;
    std::vector<std::string> expected_logs;
    std::int64_t clock_step = 0;  // how far the clock moves between readings
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FocusModeFilterRules : public testing::TestWithParam<FilterCase> {};

TEST_P(FocusModeFilterRules, OrdersTheBatchAndDecidesTheReminder) {
    const auto& c = GetParam();
    std::int64_t readings = 0;
    // Each call of now_unix_seconds returns kNow plus clock_step times the number of earlier
    // calls, then counts itself. With clock_step 10, the sort sees 305 s left for "b" (not urgent)
    // and the reminder check sees 295 s (within).
    FocusModeFilter filter({
        .is_in_dnd_mode = [&] { return c.focus; },
        .now_unix_seconds = [&] { return kNow + c.clock_step * readings++; },
    });
    log::Capture capture;

    const auto result = filter.filter_notifications(c.batch);

    std::vector<std::string> order;
    for (const auto& n : result.notifications) order.push_back(n.id);
    EXPECT_EQ(order, c.expected_order);
    EXPECT_EQ(result.should_display_reminder, c.expected_reminder);
    // Only Info messages are compared, in order, so the check-failure message must be logged at
    // Info as well.
    EXPECT_EQ(capture.messages(log::Level::Info), c.expected_logs);
    for (const auto& record : capture.records()) EXPECT_EQ(record.target, kTarget);
}

// A Result<bool> holding a plain value: the focus check succeeded with that answer.
const Result<bool> kFocusOn = true;
const Result<bool> kFocusOff = false;

// With focus off, or when the check fails, notifications sort by deadline with missing ones last,
// equal keys keep batch order, and a reminder is always asked for. With focus on, those due within
// 300 s (overdue included) come first, then those whose honour flag is false or absent, then the
// honouring ones, each group by deadline. Only the first notification gets a log line, and a
// reminder is asked for only when that one is urgent or does not honour focus mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusModeFilterRules,
    testing::Values(
        FilterCase{"off_orders_by_deadline_missing_last", kFocusOff,
                   {make("500", 500), make("none", std::nullopt), make("100", 100)},
                   {"100", "500", "none"}, true, {kOff}},
        FilterCase{"off_empty_batch_still_reminds", kFocusOff, {}, {}, true, {kOff}},
        FilterCase{"off_equal_deadlines_keep_batch_order", kFocusOff,
                   {make("x", 100, true), make("y", 100, false), make("z", 50)}, {"z", "x", "y"}, true, {kOff}},
        FilterCase{"on_empty_batch_waits", kFocusOn, {}, {}, false, {kOn}},
        FilterCase{"on_far_deadlines_non_honouring_first", kFocusOn,
                   {make("honours", 10'000, true), make("ignores", 20'000, false)}, {"ignores", "honours"}, true,
                   {kOn, ignores("ignores")}},
        FilterCase{"on_urgent_goes_first_and_bypasses", kFocusOn,
                   {make("ten-min", 600, false), make("two-min", 120, true)}, {"two-min", "ten-min"}, true,
                   {kOn, within("two-min")}},
        FilterCase{"on_deadline_exactly_300s_is_within", kFocusOn, {make("edge", 300, true)}, {"edge"}, true,
                   {kOn, within("edge")}},
        FilterCase{"on_deadline_exactly_300s_is_urgent", kFocusOn,
                   {make("ignores-301", 301, false), make("honours-300", 300, true)}, {"honours-300", "ignores-301"},
                   true, {kOn, within("honours-300")}},
        FilterCase{"on_deadline_301s_is_not_urgent", kFocusOn,
                   {make("honours-301", 301, true), make("ignores-none", std::nullopt, false)},
                   {"ignores-none", "honours-301"}, true, {kOn, ignores("ignores-none")}},
        FilterCase{"on_deadline_301s_is_not_within", kFocusOn, {make("late", 301, true)}, {"late"}, false, {kOn}},
        FilterCase{"on_overdue_is_within", kFocusOn, {make("overdue", -3600, true)}, {"overdue"}, true,
                   {kOn, within("overdue")}},
        FilterCase{"on_no_deadline_honouring_waits_silently", kFocusOn, {make("quiet", std::nullopt, true)},
                   {"quiet"}, false, {kOn}},
        FilterCase{"on_no_deadline_flag_absent_bypasses", kFocusOn, {make("loud", std::nullopt)}, {"loud"}, true,
                   {kOn, ignores("loud")}},
        FilterCase{"on_flag_false_counts_as_not_honouring", kFocusOn, {make("false", 5'000, false)}, {"false"}, true,
                   {kOn, ignores("false")}},
        FilterCase{"on_equal_keys_keep_batch_order", kFocusOn,
                   {make("x", 900, true), make("y", 900, true), make("w", std::nullopt, false)}, {"w", "x", "y"},
                   true, {kOn, ignores("w")}},
        FilterCase{"on_full_order_urgent_then_ignoring_then_honouring", kFocusOn,
                   {make("h-none", std::nullopt, true), make("n-none", std::nullopt), make("h-1000", 1000, true),
                    make("u-200", 200, true), make("n-2000", 2000, false), make("u-overdue", -10),
                    make("n-900", 900), make("u-300", 300, false)},
                   {"u-overdue", "u-200", "u-300", "n-900", "n-2000", "n-none", "h-1000", "h-none"}, true,
                   {kOn, within("u-overdue")}},
        // The clock is read again after the sort: a deadline just past the sort
        // limit can fall inside the later reminder limit.
        FilterCase{"on_second_clock_reading_decides_reminder", kFocusOn, {make("b", 305, true)}, {"b"}, true,
                   {kOn, within("b")}, 10},
        FilterCase{"check_failure_means_off", fail("Could not determine home directory"),
                   {make("500", 500, true), make("100", 100, true)}, {"100", "500"}, true,
                   {"Error checking Do Not Disturb status: Could not determine home directory, assuming disabled",
                    kOff}},
        FilterCase{"check_failure_logs_outer_message_only",
                   fail("Failed to read plist file at /h/x", Error("Is a directory")), {}, {}, true,
                   {"Error checking Do Not Disturb status: Failed to read plist file at /h/x, assuming disabled",
                    kOff}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusModeFilterClock, TheSystemClockCountsWholeUnixSeconds) {
    // Catches a clock in the wrong unit (milliseconds) or epoch, not speed.
    const auto now = FocusModeFilter::Deps::system(nullptr).now_unix_seconds();
    // Five seconds of slack covers the gap between the two readings; a millisecond clock would be
    // off by a factor of a thousand.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 5.0);
}

TEST(FocusModeFilterClock, AClockAtTheEndOfTimeDoesNotWrap) {
    // The clock reads max - 10 and the deadline is max - 5, which leaves 5 s. Deadline minus now
    // stays in range where now plus 300 would not, and the case requires within-five-minutes to
    // come out true.
    FocusModeFilter filter({.is_in_dnd_mode = [] { return Result<bool>(true); },
                            .now_unix_seconds = [] { return std::numeric_limits<std::int64_t>::max() - 10; }});
    Notification n = make("n", 0, true);
    n.deadline_at = std::numeric_limits<std::int64_t>::max() - 5;
    EXPECT_TRUE(filter.filter_notifications({n}).should_display_reminder);
}

}  // namespace
}  // namespace trelvo::event::objects
