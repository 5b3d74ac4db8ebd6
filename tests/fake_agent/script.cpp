/*
 * Turns a JSON script into the health answer, notification batches and commands that the
 * standalone fake agent serves. `load_script` reads the whole file and hands the text to
 * `parse_script`. `parse_script` builds each batch with `notification` and each command with
 * `command`. Relative times are added to the given start. Any exception thrown while parsing, such
 * as malformed JSON, a missing key or a value of the wrong JSON type, is turned into a failed
 * Result whose message begins "bad agent script".
 */
#include "script.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace trelvo::testing {

namespace v1 = agent::v1;
using nlohmann::json;

namespace {

// A name of the agent's protocol or a plain number.
int enum_value(const json& value, std::initializer_list<std::pair<const char*, int>> names) {
    // Integers pass through unchecked, so a number outside the enum's names is still accepted. A
    // value that is neither an integer nor a string makes `get<std::string>` throw, and
    // `parse_script` catches that.
    if (value.is_number_integer()) return value.get<int>();
    const auto text = value.get<std::string>();
    for (const auto& [name, number] : names)
        if (text == name) return number;
    // A string that matches no name in `names` throws here; `parse_script` catches it.
    throw std::runtime_error("unknown name: " + text);
}

// A number counts from start-up; {"unix": N} is an absolute time.
void set_time(const json& value, std::int64_t start, google::protobuf::Timestamp* out) {
    // An object must have a "unix" key; `at` throws otherwise. For a number, with start
    // 1700000000, a value of -600 gives 1699999400.
    if (value.is_object()) out->set_seconds(value.at("unix").get<std::int64_t>());
    else out->set_seconds(start + value.get<std::int64_t>());
}

v1::Notification notification(const json& j, std::int64_t start) {
    v1::Notification n;
    // A missing id leaves the id empty instead of failing.
    n.set_id(j.value("id", ""));
    if (j.contains("type"))
        n.set_type(static_cast<v1::NotificationType>(enum_value(
            j["type"], {{"Unspecified", 0}, {"Reboot", 1}, {"PatchPolicy", 2}, {"BrandingUpdate", 3}})));
    if (j.contains("status"))
        n.set_status(static_cast<v1::NotificationStatus>(enum_value(
            j["status"], {{"Unspecified", 0}, {"Pending", 1}, {"InProgress", 2}, {"Failed", 3}, {"Awaiting", 4}})));
    if (j.contains("policy_id")) n.set_policy_id(j["policy_id"].get<std::string>());
    if (j.contains("created_at")) set_time(j["created_at"], start, n.mutable_created_at());
    if (j.contains("last_reminded_at")) set_time(j["last_reminded_at"], start, n.mutable_last_reminded_at());
    if (j.contains("deadline_at")) set_time(j["deadline_at"], start, n.mutable_deadline_at());
    if (j.contains("custom_message")) n.set_custom_message(j["custom_message"].get<std::string>());
    if (j.contains("do_not_disturb")) n.set_do_not_disturb(j["do_not_disturb"].get<bool>());
    // A notification without "packages" gets none; a package's missing keys become empty strings
    // and false.
    for (const auto& p : j.value("packages", json::array())) {
        auto* package = n.add_packages();
        package->set_name(p.value("name", ""));
        package->set_version(p.value("version", ""));
        package->set_is_first_party(p.value("is_first_party", false));
    }
    return n;
}

v1::WatchCommandsResponse command(const json& j) {
    v1::WatchCommandsResponse response;
    // JSON null gives a response with no command set. `{}` reaches `mutable_command` and so gives
    // a command that is present but has no field set.
    if (j.is_null()) return response;  // a response without a command
    auto* c = response.mutable_command();
    // If several keys are present, only the first in this order is used and the others are
    // ignored.
    if (j.contains("set_branding_message"))
        c->mutable_set_branding_message()->set_branding_message(j["set_branding_message"].get<std::string>());
    else if (j.contains("set_tray_tooltip"))
        c->mutable_set_tray_tooltip()->set_tooltip_text(j["set_tray_tooltip"].get<std::string>());
    else if (j.contains("set_titlebar_title"))
        c->mutable_set_titlebar_title()->set_titlebar_title(j["set_titlebar_title"].get<std::string>());
    return response;
}

}  // namespace

Result<AgentScript> parse_script(std::string_view text, std::int64_t start) {
    try {
        // Throws on malformed text; the catch below turns that into a failed Result.
        const json doc = json::parse(text);
        AgentScript script;
        if (doc.contains("health")) {
            v1::HealthCheckResponse health;
            health.set_version(doc["health"].value("version", ""));
            // A health object without "healthy" counts as healthy.
            health.set_healthy(doc["health"].value("healthy", true));
            script.health = health;
        }
        for (const auto& batch : doc.value("notifications", json::array())) {
            v1::WatchNotificationsResponse response;
            // A batch without "action" gets action 0.
            response.set_action(batch.value("action", 0));
            for (const auto& n : batch.value("notifications", json::array()))
                *response.add_notifications() = notification(n, start);
            script.notifications.push_back(std::move(response));
        }
        for (const auto& c : doc.value("commands", json::array())) script.commands.push_back(command(c));
        return script;
    } catch (const std::exception& e) {
        return fail(std::string("bad agent script: ") + e.what());
    }
}

// Fails before parsing when the file cannot be opened.
Result<AgentScript> load_script(const std::filesystem::path& file, std::int64_t start) {
    std::ifstream in(file);
    if (!in) return fail("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return parse_script(text.str(), start);
}

}  // namespace trelvo::testing
