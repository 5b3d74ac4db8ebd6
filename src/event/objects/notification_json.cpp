// JSON form of the records. Keys keep declaration order (ordered_json) and
// dumping replaces invalid UTF-8 instead of throwing, so writing never fails.

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "event/objects/notification.hpp"

namespace trelvo::event::objects {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json optional_value(const std::optional<T>& value) {
    // Absent optionals become JSON null rather than a missing key, so every notification object
    // carries the same keys.
    return value ? Json(*value) : Json(nullptr);
}

Json package_value(const PackageInfo& package) {
    // is_first_party only orders the list; the page never sees it.
    Json out = Json::object();
    out["name"] = package.name;
    out["version"] = package.version;
    return out;
}

Json notification_value(const Notification& n) {
    Json packages = Json::array();
    // Packages are written in the order the vector holds them; this code does not sort them.
    for (const auto& package : n.packages) packages.push_back(package_value(package));

    Json out = Json::object();
    out["id"] = n.id;
    // Enums go out as their names, the same texts the debug form shows, copied into std::string
    // for the JSON value.
    out["title"] = std::string(to_string(n.title));
    out["status"] = std::string(to_string(n.status));
    out["created_at"] = optional_value(n.created_at);
    out["deadline_at"] = optional_value(n.deadline_at);
    out["last_reminded_at"] = optional_value(n.last_reminded_at);
    out["custom_message"] = optional_value(n.custom_message);
    out["honor_focus_mode"] = optional_value(n.honor_focus_mode);
    out["packages"] = std::move(packages);
    return out;
}

Json list_value(const std::vector<Notification>& notifications) {
    Json out = Json::array();
    for (const auto& n : notifications) out.push_back(notification_value(n));
    return out;
}

}  // namespace

// Each entry point builds the JSON value first and hands it to json_text, which produces the text.
std::string to_json(const Notification& notification) { return json_text(notification_value(notification)); }

std::string to_json(const std::vector<Notification>& notifications) { return json_text(list_value(notifications)); }

std::string to_json(const EmitNotifications& emit) {
    Json out = Json::object();
    // The list has the same shape as the standalone list form, nested under the notifications key.
    out["notifications"] = list_value(emit.notifications);
    out["should_display_reminder"] = emit.should_display_reminder;
    return json_text(out);
}

}  // namespace trelvo::event::objects
