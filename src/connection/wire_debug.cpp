/*
 * Renders the agent's protocol messages as one-line debug texts. Each debug overload builds a
 * "Type { field: value }" string with fmt, calling the package overload for a notification's
 * packages and the notification overload for a list. Texts go through debug_quoted, booleans print
 * as true or false, and optional fields go through a presence check.
 */
#include "connection/wire_debug.hpp"

#include <fmt/format.h>

namespace trelvo::connection {

namespace {

std::string value(const std::string& text) { return debug_quoted(text); }
std::string value(bool flag) { return flag ? "true" : "false"; }

// Prints the raw seconds and nanos fields, not a calendar time.
std::string timestamp(const google::protobuf::Timestamp& t) {
    return fmt::format("Timestamp {{ seconds: {}, nanos: {} }}", t.seconds(), t.nanos());
}

// Presence-aware fields: None when absent, Some(..) when present.
template <class Show>
std::string optional(bool present, Show show) {
    // show is called only when present is true, so an absent field's accessor is never read. An
    // absent policy_id gives "None"; a present one gives "Some(" plus its quoted text plus ")".
    return present ? "Some(" + show() + ")" : "None";
}

}  // namespace

// Any number outside the listed constants falls to the default and prints as its decimal, so 7
// gives "7" and an unnamed value still shows.
std::string notification_type_name(int v) {
    switch (v) {
        case agent::v1::NOTIFICATION_TYPE_UNSPECIFIED: return "Unspecified";
        case agent::v1::NOTIFICATION_TYPE_REBOOT: return "Reboot";
        case agent::v1::NOTIFICATION_TYPE_PATCH_POLICY: return "PatchPolicy";
        case agent::v1::NOTIFICATION_TYPE_BRANDING_UPDATE: return "BrandingUpdate";
        default: return std::to_string(v);
    }
}

// Same fallback as the type names: an unlisted status prints as its number.
std::string notification_status_name(int v) {
    switch (v) {
        case agent::v1::NOTIFICATION_STATUS_UNSPECIFIED: return "Unspecified";
        case agent::v1::NOTIFICATION_STATUS_PENDING: return "Pending";
        case agent::v1::NOTIFICATION_STATUS_IN_PROGRESS: return "InProgress";
        case agent::v1::NOTIFICATION_STATUS_FAILED: return "Failed";
        case agent::v1::NOTIFICATION_STATUS_AWAITING: return "Awaiting";
        default: return std::to_string(v);
    }
}

std::string debug(const agent::v1::Package& p) {
    return fmt::format("Package {{ name: {}, version: {}, is_first_party: {} }}", value(p.name()), value(p.version()),
                       value(p.is_first_party()));
}

std::string debug(const agent::v1::Notification& n) {
    std::string packages = "[";
    for (int i = 0; i < n.packages_size(); ++i) {
        // The separator goes before every element but the first, so no packages gives "[]" and one
        // package has no trailing comma.
        if (i > 0) packages += ", ";
        packages += debug(n.packages(i));
    }
    packages += "]";
    // The type field is labelled "r#type" literally. Type and status go through the name
    // functions, and each optional field is shown only when it is present.
    return fmt::format(
        "Notification {{ id: {}, r#type: {}, policy_id: {}, created_at: {}, last_reminded_at: {}, deadline_at: {}, "
        "status: {}, custom_message: {}, do_not_disturb: {}, packages: {} }}",
        value(n.id()), notification_type_name(n.type()),
        optional(n.has_policy_id(), [&] { return value(n.policy_id()); }),
        optional(n.has_created_at(), [&] { return timestamp(n.created_at()); }),
        optional(n.has_last_reminded_at(), [&] { return timestamp(n.last_reminded_at()); }),
        optional(n.has_deadline_at(), [&] { return timestamp(n.deadline_at()); }), notification_status_name(n.status()),
        optional(n.has_custom_message(), [&] { return value(n.custom_message()); }),
        optional(n.has_do_not_disturb(), [&] { return value(n.do_not_disturb()); }), packages);
}

std::string debug(const google::protobuf::RepeatedPtrField<agent::v1::Notification>& notifications) {
    std::string out = "[";
    // Same bracket-and-comma layout as the package list; a flag stands in for the index that the
    // range-for does not have.
    bool first = true;
    for (const auto& n : notifications) {
        if (!first) out += ", ";
        first = false;
        out += debug(n);
    }
    return out + "]";
}

// The request has no fields, so only its name is printed.
std::string debug(const agent::v1::HealthCheckRequest&) { return "HealthCheckRequest"; }

std::string debug(const agent::v1::HealthCheckResponse& r) {
    return fmt::format("HealthCheckResponse {{ version: {}, healthy: {} }}", value(r.version()), value(r.healthy()));
}

}  // namespace trelvo::connection
