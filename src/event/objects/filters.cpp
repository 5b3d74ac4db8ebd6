// Focus-mode ordering of a batch and the reminder decision.

#include "event/objects/filters.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "log/log.hpp"

namespace trelvo::event::objects {

namespace {

constexpr const char* kTarget = "trelvo_lib::event::objects::notification::filters";
// Deadlines at most this many seconds after now count as urgent, both for the focus order and for
// the reminder; 300 seconds is the five minutes the log line names.
constexpr std::int64_t kReminderWindowSeconds = 300;
// An absent deadline sorts as this key, after every notification that has one.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

std::int64_t deadline_key(const Notification& n) { return n.deadline_at.value_or(kNoDeadline); }

// An unset flag counts as not honouring focus mode, so such notifications rank ahead of those that
// honour it and can trigger a reminder.
bool honors_focus_mode(const Notification& n) { return n.honor_focus_mode.value_or(false); }

// An injected clock near the end of time must not wrap around.
std::int64_t limit_from(std::int64_t now) {
    // Example: now 1000 gives a limit of 1300; within 300 of the int64 maximum the limit becomes
    // the maximum itself instead of overflowing.
    return now > kNoDeadline - kReminderWindowSeconds ? kNoDeadline : now + kReminderWindowSeconds;
}

bool by_deadline(const Notification& a, const Notification& b) { return deadline_key(a) < deadline_key(b); }

// Urgent first (by deadline); then those that ignore focus mode, then those
// that honour it, each by deadline.
auto focus_order(std::int64_t sort_limit) {
    return [sort_limit](const Notification& a, const Notification& b) {
        const bool a_urgent = deadline_key(a) <= sort_limit;
        const bool b_urgent = deadline_key(b) <= sort_limit;
        // When exactly one of the pair is urgent, that one sorts first.
        if (a_urgent != b_urgent) return a_urgent;
        // Only non-urgent pairs are split by the flag, those ignoring focus mode first; urgent
        // pairs go straight to deadline order.
        if (!a_urgent && honors_focus_mode(a) != honors_focus_mode(b)) return !honors_focus_mode(a);
        return by_deadline(a, b);
    };
}

bool focus_mode_on(const FocusModeFilter::Deps& deps) {
    auto dnd = deps.is_in_dnd_mode();
    if (!dnd) {
        // A failed read counts as focus mode off, which sends the whole batch with the reminder
        // flag set.
        TLOG_INFO(kTarget, "Error checking Do Not Disturb status: {}, assuming disabled", dnd.error().display());
        return false;
    }
    return *dnd;
}

bool reminder_despite_focus_mode(const std::vector<Notification>& sorted, const FocusModeFilter::Deps& deps) {
    if (sorted.empty()) return false;
    const Notification& first = sorted.front();
    const std::int64_t reminder_limit = limit_from(deps.now_unix_seconds());
    // Only the front of the sorted batch is examined, where the focus order puts urgent and
    // focus-ignoring notifications.
    if (first.deadline_at && *first.deadline_at <= reminder_limit) {
        TLOG_INFO(kTarget, "Notification {} deadline is within 5 minutes, bypassing DND", first.id);
        return true;
    }
    // A front that is not due and honours focus mode gives no reminder.
    if (honors_focus_mode(first)) return false;
    TLOG_INFO(kTarget, "Notification {} does not honor focus mode, bypassing DND", first.id);
    return true;
}

}  // namespace

FocusModeFilter::Deps FocusModeFilter::Deps::system(std::function<Result<bool>()> is_in_dnd_mode) {
    return Deps{
        .is_in_dnd_mode = std::move(is_in_dnd_mode),
        .now_unix_seconds =
            [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                // floor rounds toward minus infinity, so instants before the epoch still land on
                // the second that contains them.
                return static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now).count());
            },
    };
}

FocusModeFilter::FocusModeFilter(Deps deps) : deps_(std::move(deps)) {}

EmitNotifications FocusModeFilter::filter_notifications(std::vector<Notification> notifications) const {
    // Focus mode and the clock are read once here, so one limit serves the whole sort.
    const bool focus_on = focus_mode_on(deps_);
    const std::int64_t sort_limit = limit_from(deps_.now_unix_seconds());

    // stable_sort keeps arrival order among ties, such as two notifications without deadlines.
    if (focus_on)
        std::stable_sort(notifications.begin(), notifications.end(), focus_order(sort_limit));
    else
        std::stable_sort(notifications.begin(), notifications.end(), by_deadline);

    if (!focus_on) {
        TLOG_INFO(kTarget, "Focus mode is disabled, emitting all notifications");
        // With focus mode off the reminder flag is always true.
        return EmitNotifications{std::move(notifications), true};
    }
    TLOG_INFO(kTarget, "Focus mode is enabled, checking first notification");
    const bool remind = reminder_despite_focus_mode(notifications, deps_);
    return EmitNotifications{std::move(notifications), remind};
}

}  // namespace trelvo::event::objects
