#pragma once
// The records that carry the agent's notifications to the page, with their
// JSON form (what the page reads) and debug form (what the log shows).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::event::objects {

enum class NotificationTitle { NoUpdates, RestartRequired, RestartInitiated, InstallUpdates, InstallStarted, SomethingFailed };

enum class NotificationStatus { Unspecified = 0, Pending = 1, InProgress = 2, Failed = 3, Awaiting = 4 };

// Every field has an initialiser so designated initialisers may leave fields
// out without -Wmissing-field-initializers warnings.
struct PackageInfo {
    std::string name = {};
    std::string version = {};
    bool is_first_party = false;

    bool operator==(const PackageInfo&) const = default;
};

struct Notification {
    std::string id = {};
    NotificationTitle title = NotificationTitle::NoUpdates;
    NotificationStatus status = NotificationStatus::Unspecified;
    std::optional<std::int64_t> created_at = std::nullopt;
    std::optional<std::int64_t> deadline_at = std::nullopt;
    std::optional<std::int64_t> last_reminded_at = std::nullopt;
    std::optional<std::string> custom_message = std::nullopt;
    std::optional<bool> honor_focus_mode = std::nullopt;
    std::vector<PackageInfo> packages = {};

    bool operator==(const Notification&) const = default;
};

struct EmitNotifications {
    std::vector<Notification> notifications = {};
    bool should_display_reminder = false;

    bool operator==(const EmitNotifications&) const = default;
};

std::string_view to_string(NotificationTitle title);
std::string_view to_string(NotificationStatus status);

// Compact JSON, keys in declaration order, absent values as null; never fails
// (invalid UTF-8 is replaced).
std::string to_json(const Notification& notification);
std::string to_json(const std::vector<Notification>& notifications);
std::string to_json(const EmitNotifications& emit);

// Debug forms: `TypeName { field: value, ... }`.
std::string debug(const PackageInfo& package);
std::string debug(const Notification& notification);
std::string debug(const std::vector<Notification>& notifications);
std::string debug(const EmitNotifications& emit);

}  // namespace trelvo::event::objects
