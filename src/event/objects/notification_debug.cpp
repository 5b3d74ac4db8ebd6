// Debug forms for log lines, in the `Type { field: value, ... }` layout:
// texts quoted and escaped, optionals as None / Some(..), enums by name.

#include <fmt/format.h>

#include "event/objects/debug_text.hpp"
#include "event/objects/notification.hpp"

namespace trelvo::event::objects {

namespace {

// Overloads chosen by argument type let the optional and list helpers below format any field with
// one call.
std::string value(const std::string& text) { return debug_quoted(text); }
std::string value(std::int64_t number) { return std::to_string(number); }
std::string value(bool flag) { return flag ? "true" : "false"; }

template <class T>
std::string value(const std::optional<T>& optional) {
    // Example: an optional number 42 shows as Some(42), an absent message as None, a present one
    // as Some with the quoted, escaped text.
    return optional ? "Some(" + value(*optional) + ")" : "None";
}

template <class T, class Show>
std::string list(const std::vector<T>& items, Show show) {
    // Items are joined by a comma and a space, so an empty vector gives [] and a single item gives
    // [x].
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += show(items[i]);
    }
    out += "]";
    return out;
}

// Named wrappers select one debug overload; a bare overloaded name passed as a template argument
// could not be deduced.
std::string show_package(const PackageInfo& p) { return debug(p); }
std::string show_notification(const Notification& n) { return debug(n); }

}  // namespace

std::string debug(const PackageInfo& package) {
    return fmt::format("PackageInfo {{ name: {}, version: {}, is_first_party: {} }}", value(package.name),
                       value(package.version), value(package.is_first_party));
}

std::string debug(const Notification& n) {
    // Doubled braces are literal braces in fmt; enums appear by bare name, unquoted, unlike texts.
    return fmt::format(
        "Notification {{ id: {}, title: {}, status: {}, created_at: {}, deadline_at: {}, last_reminded_at: {}, "
        "custom_message: {}, honor_focus_mode: {}, packages: {} }}",
        value(n.id), to_string(n.title), to_string(n.status), value(n.created_at), value(n.deadline_at),
        value(n.last_reminded_at), value(n.custom_message), value(n.honor_focus_mode),
        list(n.packages, show_package));
}

std::string debug(const std::vector<Notification>& notifications) {
    return list(notifications, show_notification);
}

std::string debug(const EmitNotifications& emit) {
    // The vector uses the list form, with each notification in its full debug form.
    return fmt::format("EmitNotifications {{ notifications: {}, should_display_reminder: {} }}",
                       debug(emit.notifications), value(emit.should_display_reminder));
}

}  // namespace trelvo::event::objects
