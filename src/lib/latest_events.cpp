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
    const auto batch = nlohmann::json::parse(payload, nullptr, false);
    if (!batch.is_object()) return false;
    const auto reminder = batch.find(kReminderKey);
    const auto notifications = batch.find("notifications");
    return reminder != batch.end() && *reminder == true && notifications != batch.end() &&
           notifications->is_array() && !notifications->empty();
}

std::string without_reminder(const std::string& payload) {
    auto batch = nlohmann::ordered_json::parse(payload, nullptr, false);
    if (!batch.is_object() || !batch.contains(kReminderKey) || batch[kReminderKey] != true) return payload;
    batch[kReminderKey] = false;
    return batch.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Result<void> LatestEvents::Recorder::emit(std::string_view event, std::string json_payload) {
    // Held across the emit, which only queues the event: a replay then comes
    // wholly before or wholly after it.
    std::lock_guard lock(latest_.mutex_);
    if (auto sent = to_.emit(event, json_payload); !sent) return sent;
    if (event == kBatch) latest_.reminder_pending_ = asks_for_reminder(json_payload);
    auto& kept = latest_.latest_[std::string(event)];
    kept.payload = std::move(json_payload);
    kept.sequence = ++latest_.sequence_;
    return {};
}

void LatestEvents::reminder_shown() {
    std::lock_guard lock(mutex_);
    reminder_pending_ = false;
}

Result<std::size_t> LatestEvents::replay(desktop::Emitter& to) {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<const std::string*, const Latest*>> order;
    for (const auto& [event, latest] : latest_) order.emplace_back(&event, &latest);
    std::ranges::sort(order, {}, [](const auto& entry) { return entry.second->sequence; });
    for (const auto& [event, latest] : order) {
        const bool quiet = *event == kBatch && !reminder_pending_;
        if (auto sent = to.emit(*event, quiet ? without_reminder(latest->payload) : latest->payload); !sent) {
            return std::unexpected(sent.error());
        }
    }
    return order.size();
}

LatestEvents& latest_events() {
    static auto* instance = new LatestEvents();
    return *instance;
}

}  // namespace trelvo::lib
