#include "lib/dispatch.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "frontend/handlers.hpp"
#include "helpers/theme_detection.hpp"
#include "helpers/tray_icon.hpp"
#include "helpers/window_positioner.hpp"
#include "helpers/window_sizing.hpp"
#include "lib/icon_type_arg.hpp"
#include "lib/latest_events.hpp"
#include "lib/page_commands.hpp"

namespace trelvo::lib {
namespace {

using desktop::AppHandle;
using desktop::CommandCall;
using desktop::Responder;

std::string json_flag(bool flag) { return flag ? "true" : "false"; }

// Rejects the call with the decoding error; true when the value decoded.
template <class T>
bool decoded(const Result<T>& value, Responder& responder) {
    if (value) return true;
    responder.reject(value.error().display());
    return false;
}

// Inline commands: run on the calling thread before the table returns; the two
// that place the window may finish once the tray icon has its place.

// Runs `body` once the tray icon has its place and answers the call then.
// The window goes under the icon, which a tray host may show a moment after
// it took it; the calling (main) thread does not wait for that.
void once_tray_placed(const AppHandle& app, CommandCall& call, std::function<void(const AppHandle&)> body) {
    auto responder = std::make_shared<Responder>(std::move(call.responder));
    helpers::when_tray_placed(app, [weak = desktop::WeakAppHandle(app), responder, body = std::move(body)] {
        // Gone meanwhile: the dropped responder rejects the call.
        auto live = weak.lock();
        if (!live) return;
        body(*live);
        responder->resolve("null");
    });
}

void resize_window(const AppHandle& app, CommandCall& call) {
    auto args = desktop::Args::for_page_command(call.name, call.arguments);
    auto width = args.number("width");
    if (!decoded(width, call.responder)) return;
    auto height = args.number("height");
    if (!decoded(height, call.responder)) return;
    once_tray_placed(app, call, [width = *width, height = *height](const AppHandle& app) {
        helpers::resize_window(app, width, height);
    });
}

void log_frontend_message(const AppHandle&, CommandCall& call) {
    auto args = desktop::Args::for_page_command(call.name, call.arguments);
    auto level = args.text("level");
    if (!decoded(level, call.responder)) return;
    auto message = args.text("message");
    if (!decoded(message, call.responder)) return;
    lib::log_frontend_message(*level, *message);
    call.responder.resolve("null");
}

void display_reminder(const AppHandle& app, CommandCall& call) {
    once_tray_placed(app, call, [](const AppHandle& app) { frontend::handlers::icon_handler().display_reminder(app); });
    // The latest batch had its reminder (shown now, or as soon as the icon has
    // its place): a page loaded anew must not pop the window up for it again.
    latest_events().reminder_shown();
}

void check_is_dark_themed(const AppHandle&, CommandCall& call) {
    call.responder.resolve(json_flag(helpers::is_dark_themed()));
}

void get_tray_icon_path(const AppHandle&, CommandCall& call) {
    auto icon_type = icon_type_arg(desktop::Args::for_page_command(call.name, call.arguments), "iconType");
    if (!decoded(icon_type, call.responder)) return;
    auto path = helpers::get_tray_icon_path(*icon_type);
    call.responder.resolve(path ? json_string(*path) : "null");
}

using InlineBody = void (*)(const AppHandle&, CommandCall&);

const std::unordered_map<std::string_view, InlineBody>& inline_commands() {
    static const auto* table = new std::unordered_map<std::string_view, InlineBody>{
        {"resize_window", resize_window},
        {"log_frontend_message", log_frontend_message},
        {"display_reminder", display_reminder},
        {"check_is_dark_themed", check_is_dark_themed},
        {"get_tray_icon_path", get_tray_icon_path},
    };
    return *table;
}

// Task commands: the call moves into a task on the framework's pool, which answers it.

using TaskBody = void (*)(const desktop::WeakAppHandle&, CommandCall&, const AgentCommands&);

void get_demo_mode(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    call.responder.resolve(json_flag(lib::get_demo_mode()));
}

// A page loaded anew while the accept is on its way must not offer the
// button again: that would be a second accept of one press.
void dismiss_notification(const desktop::WeakAppHandle& app, CommandCall& call, const AgentCommands& agent) {
    auto id = desktop::Args::for_page_command(call.name, call.arguments).text("notificationId");
    if (!decoded(id, call.responder)) return;
    latest_events().pressed(*id);
    auto accepted = agent.dismiss_notification(*id);
    if (accepted) return call.responder.resolve(json_string(*accepted));
    if (auto live = app.lock()) (void)latest_events().press_failed(*id, *live);
    call.responder.reject(accepted.error().display());
}

void get_latest_notifications(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.responder.resolve(agent.latest_notifications_json());
}

void get_latest_health(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.responder.resolve(agent.latest_health_json());
}

const std::unordered_map<std::string_view, TaskBody>& task_commands() {
    static const auto* table = new std::unordered_map<std::string_view, TaskBody>{
        {"get_demo_mode", get_demo_mode},
        {"dismiss_notification", dismiss_notification},
        {"get_latest_notifications", get_latest_notifications},
        {"get_latest_health", get_latest_health},
    };
    return *table;
}

}  // namespace

bool dispatch_command(const AppHandle& app, CommandCall call, const AgentCommands& agent) {
    if (auto it = inline_commands().find(call.name); it != inline_commands().end()) {
        it->second(app, call);
        return true;
    }
    if (auto it = task_commands().find(call.name); it != task_commands().end()) {
        // The call stays reachable here, so a task the pool refuses is
        // rejected with its reason. The task may outlive the caller's table of
        // agent operations; it keeps its own copy.
        auto shared = std::make_shared<CommandCall>(std::move(call));
        auto queued = app.run_task([body = it->second, shared, agent, weak = desktop::WeakAppHandle(app)] {
            body(weak, *shared, agent);
        });
        if (!queued) shared->responder.reject(queued.error().display());
        return true;
    }
    return false;
}

}  // namespace trelvo::lib
