/*
 * Turns the agent's wire notifications into the page's model records. The batch form converts each
 * entry in wire order through the single form and stops at the first failure. The single form maps
 * the type to a title, failing on an unknown one, folds an unknown status into Failed, keeps
 * timestamps as whole seconds, and moves texts and packages out of the wire message.
 */
#include "connection/convert.hpp"

#include <optional>
#include <string>
#include <utility>

namespace trelvo::connection {

namespace objects = event::objects;

namespace {

Result<objects::NotificationTitle> title_of(int type) {
    switch (type) {
        // Patch policy becomes InstallUpdates, while unspecified, reboot and branding all become
        // RestartRequired; a type of 42 fails with "unknown enumeration value 42".
        case agent::v1::NOTIFICATION_TYPE_PATCH_POLICY: return objects::NotificationTitle::InstallUpdates;
        case agent::v1::NOTIFICATION_TYPE_UNSPECIFIED:
        case agent::v1::NOTIFICATION_TYPE_REBOOT:
        case agent::v1::NOTIFICATION_TYPE_BRANDING_UPDATE: return objects::NotificationTitle::RestartRequired;
        default: return fail("unknown enumeration value " + std::to_string(type));
    }
}

// A status the model does not know is shown as a failure rather than dropped.
objects::NotificationStatus status_of(int status) {
    // Values 0 to 4 are cast to the model value of the same number; -1 or 7 become Failed.
    if (status < 0 || status > 4) return objects::NotificationStatus::Failed;
    return static_cast<objects::NotificationStatus>(status);
}

// Whole seconds; the nanoseconds are dropped, never rounded.
std::optional<std::int64_t> seconds_of(bool present, const google::protobuf::Timestamp& t) {
    if (!present) return std::nullopt;
    // A time of 12.9 s gives 12.
    return t.seconds();
}

}  // namespace

Result<objects::Notification> to_model(agent::v1::Notification&& wire) {
    auto title = title_of(wire.type());
    // The type is checked before anything is moved out of the wire message.
    if (!title) return std::unexpected(title.error());

    objects::Notification out;
    out.id = std::move(*wire.mutable_id());
    out.title = *title;
    out.status = status_of(wire.status());
    out.created_at = seconds_of(wire.has_created_at(), wire.created_at());
    out.deadline_at = seconds_of(wire.has_deadline_at(), wire.deadline_at());
    out.last_reminded_at = seconds_of(wire.has_last_reminded_at(), wire.last_reminded_at());
    // Optional fields absent on the wire stay unset on the model.
    if (wire.has_custom_message()) out.custom_message = std::move(*wire.mutable_custom_message());
    if (wire.has_do_not_disturb()) out.honor_focus_mode = wire.do_not_disturb();
    out.packages.reserve(static_cast<std::size_t>(wire.packages_size()));
    for (auto& p : *wire.mutable_packages()) {
        out.packages.push_back(
            objects::PackageInfo{std::move(*p.mutable_name()), std::move(*p.mutable_version()), p.is_first_party()});
    }
    return out;
}

Result<std::vector<objects::Notification>> to_model(agent::v1::WatchNotificationsResponse&& wire) {
    std::vector<objects::Notification> out;
    out.reserve(static_cast<std::size_t>(wire.notifications_size()));
    for (auto& n : *wire.mutable_notifications()) {
        auto converted = to_model(std::move(n));
        // Records already converted from this batch are discarded with it.
        if (!converted) return std::unexpected(converted.error());
        out.push_back(std::move(*converted));
    }
    return out;
}

}  // namespace trelvo::connection
