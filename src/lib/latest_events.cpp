/*
 * Keeps the latest payload of each event name with a sequence number, and replays them in send
 * order to a page loaded anew. The notification batch is treated specially. Its reminder flag is
 * cleared on replay once a reminder was shown, and pressed notifications are rewritten as
 * "InProgress". pressed_ holds the presses since the latest batch. sent_pressed_ holds those
 * already shown in progress to a reloaded page, so that a failed accept can resend the batch. One
 * mutex guards all state.
 */
#include "lib/latest_events.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace trelvo::lib {
namespace {

constexpr std::string_view kBatch = "notification";
constexpr const char* kReminderKey = "should_display_reminder";

// Whether a batch payload pops the window up: the page does so only for a
// batch that has notifications.
bool asks_for_reminder(const std::string& payload) {
    // Parsed without exceptions: malformed text gives a discarded value, which is not an object,
    // so the answer is false.
    const auto batch = nlohmann::json::parse(payload, nullptr, false);
    if (!batch.is_object()) return false;
    const auto reminder = batch.find(kReminderKey);
    const auto notifications = batch.find("notifications");
    // {"should_display_reminder": true, "notifications": []} gives false, because an empty batch
    // pops nothing up.
    return reminder != batch.end() && *reminder == true && notifications != batch.end() &&
           notifications->is_array() && !notifications->empty();
}

// The page offers a notification's button unless it failed or is under way.
bool offers_button(const nlohmann::ordered_json& notification) {
    const auto status = notification.find("status");
    // A missing or non-string status counts as offering the button.
    return status == notification.end() || !status->is_string() ||
           (*status != "Failed" && *status != "Awaiting" && *status != "InProgress");
}

// The batch as the page that took the presses shows it: each pressed
// notification in progress. Which presses it shows go to `shown`.
std::string with_presses(const std::string& payload, const std::set<std::string, std::less<>>& pressed,
                         std::set<std::string, std::less<>>& shown) {
    // With no presses, the payload is returned as it came, without a parse.
    if (pressed.empty()) return payload;
    auto batch = nlohmann::ordered_json::parse(payload, nullptr, false);
    // Text that does not parse, or has no notifications array, is passed on unchanged.
    if (!batch.is_object() || !batch.contains("notifications") || !batch["notifications"].is_array()) return payload;
    bool changed = false;
    for (auto& notification : batch["notifications"]) {
        if (!notification.is_object() || !notification.contains("id") || !notification["id"].is_string()) continue;
        const auto id = notification["id"].get<std::string>();
        // A pressed notification already Failed, Awaiting or InProgress is left alone; only the
        // ones that still offer the button are rewritten and recorded in `shown`.
        if (!pressed.contains(id) || !offers_button(notification)) continue;
        notification["status"] = "InProgress";
        shown.insert(id);
        changed = true;
    }
    // Dumped again only when something changed. ordered_json keeps the key order, and invalid
    // UTF-8 is replaced rather than thrown on.
    return changed ? batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) : payload;
}

std::string without_reminder(const std::string& payload) {
    auto batch = nlohmann::ordered_json::parse(payload, nullptr, false);
    // Only a reminder flag that is exactly true is turned off; any other payload comes back
    // unchanged.
    if (!batch.is_object() || !batch.contains(kReminderKey) || batch[kReminderKey] != true) return payload;
    batch[kReminderKey] = false;
    return batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Result<void> LatestEvents::Recorder::emit(std::string_view event, std::string json_payload) {
    // Held across the emit, which only queues the event: a replay then comes
    // wholly before or wholly after it.
    std::lock_guard lock(latest_.mutex_);
    // A failed emit records nothing and leaves the reminder and press state as they were.
    if (auto sent = to_.emit(event, json_payload); !sent) return sent;
    if (event == kBatch) {
        // Each new batch sets reminder_pending_ from its own payload alone.
        latest_.reminder_pending_ = asks_for_reminder(json_payload);
        // The agent's word after a press decides again.
        latest_.pressed_.clear();
        latest_.sent_pressed_.clear();
    }
    // Keyed by event name, so a repeat replaces the payload and takes a new sequence number.
    // Health sent as 2 and again as 5 then replays after a command sent as 4.
    auto& kept = latest_.latest_[std::string(event)];
    kept.payload = std::move(json_payload);
    kept.sequence = ++latest_.sequence_;
    return {};
}

void LatestEvents::reminder_shown() {
    std::lock_guard lock(mutex_);
    reminder_pending_ = false;
}

void LatestEvents::pressed(const std::string& id) {
    std::lock_guard lock(mutex_);
    pressed_.insert(id);
}

Result<void> LatestEvents::press_failed(const std::string& id, desktop::Emitter& to) {
    std::lock_guard lock(mutex_);
    pressed_.erase(id);
    // When no reloaded page was shown this press in progress, no page needs the batch again.
    if (sent_pressed_.erase(id) == 0) return {};
    const auto batch = latest_.find(kBatch);
    if (batch == latest_.end()) return {};
    std::set<std::string, std::less<>> shown;
    // The batch is resent with the reminder off and the remaining presses reapplied; those presses
    // are not added to sent_pressed_ again.
    return to.emit(kBatch, with_presses(without_reminder(batch->second.payload), pressed_, shown));
}

Result<std::size_t> LatestEvents::replay(desktop::Emitter& to) {
    std::lock_guard lock(mutex_);
    // The pointers into latest_ stay valid because the lock is held until the loop ends.
    std::vector<std::pair<const std::string*, const Latest*>> order;
    for (const auto& [event, latest] : latest_) order.emplace_back(&event, &latest);
    std::ranges::sort(order, {}, [](const auto& entry) { return entry.second->sequence; });
    for (const auto& [event, latest] : order) {
        std::string payload = latest->payload;
        if (*event == kBatch) {
            // A reminder already shown is stripped, so the reloaded window does not pop up for it
            // again.
            if (!reminder_pending_) payload = without_reminder(payload);
            // Presses shown in progress here go into sent_pressed_, so press_failed knows to
            // resend.
            payload = with_presses(payload, pressed_, sent_pressed_);
        }
        if (auto sent = to.emit(*event, std::move(payload)); !sent) return std::unexpected(sent.error());
    }
    // The count of distinct event names sent.
    return order.size();
}

LatestEvents& latest_events() {
    // Never freed, so no destructor runs at exit while detached forwarding tasks may still reach
    // it.
    static auto* instance = new LatestEvents();
    return *instance;
}

}  // namespace trelvo::lib
