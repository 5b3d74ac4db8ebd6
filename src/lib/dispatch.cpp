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
using desktop::Answer;

std::string json_flag(bool flag) { return flag ? "true" : "false"; }

// Rejects the call with the decoding error; true when the value decoded.
template <class T>
bool decoded(const Result<T>& value, Answer& answer) {
    if (value) return true;
    answer.reject(value.error().display());
    return false;
}

// Inline commands: run on the calling thread before the table returns; the
// resize may finish once the tray icon has its place.

// Runs `body` once the tray icon has its place and answers the call then, so
// a page that shows the window once it is sized shows it under the icon. A
// tray host may show the icon long after it took it; the calling (main)
// thread does not wait for that.
void once_tray_placed(const AppHandle& app, CommandCall& call, std::function<void(const AppHandle&)> body) {
    auto answer = std::make_shared<Answer>(std::move(call.answer));
    helpers::when_tray_placed(app, [weak = desktop::WeakAppHandle(app), answer, body = std::move(body)] {
        // Gone meanwhile: the dropped answer rejects the call.
        auto live = weak.lock();
        if (!live) return;
        body(*live);
        answer->resolve("null");
    });
}

void resize_window(const AppHandle& app, CommandCall& call) {
    auto args = desktop::Args::for_page_command(call.name, call.arguments);
    auto width = args.number("width");
    if (!decoded(width, call.answer)) return;
    auto height = args.number("height");
    if (!decoded(height, call.answer)) return;
    once_tray_placed(app, call, [width = *width, height = *height](const AppHandle& app) {
        helpers::resize_window(app, width, height);
    });
}

void log_frontend_message(const AppHandle&, CommandCall& call) {
    auto args = desktop::Args::for_page_command(call.name, call.arguments);
    auto level = args.text("level");
    if (!decoded(level, call.answer)) return;
    auto message = args.text("message");
    if (!decoded(message, call.answer)) return;
    lib::log_frontend_message(*level, *message);
    call.answer.resolve("null");
}

// Answered at once: the page goes on to its view while the reminder waits for
// the icon's place, and reminders that keep coming meanwhile hold nothing of
// the page's.
void display_reminder(const AppHandle& app, CommandCall& call) {
    frontend::handlers::icon_handler().remind(app);
    // The latest batch had its reminder (shown now, or as soon as the icon has
    // its place): a page loaded anew must not pop the window up for it again.
    latest_events().reminder_shown();
    call.answer.resolve("null");
}


void get_tray_icon_path(const AppHandle&, CommandCall& call) {
    auto icon_type = icon_type_arg(desktop::Args::for_page_command(call.name, call.arguments), "iconType");
    if (!decoded(icon_type, call.answer)) return;
    auto path = helpers::get_tray_icon_path(*icon_type);
    call.answer.resolve(path ? json_string(*path) : "null");
}

using InlineBody = void (*)(const AppHandle&, CommandCall&);

const std::unordered_map<std::string_view, InlineBody>& inline_commands() {
    static const auto* table = new std::unordered_map<std::string_view, InlineBody>{
        {"resize_window", resize_window},
        {"log_frontend_message", log_frontend_message},
        {"display_reminder", display_reminder},
        {"get_tray_icon_path", get_tray_icon_path},
    };
    return *table;
}

// Task commands: the call moves into a task on the framework's pool, which answers it.

using TaskBody = void (*)(const desktop::WeakAppHandle&, CommandCall&, const AgentCommands&);

void get_demo_mode(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    call.answer.resolve(json_flag(lib::get_demo_mode()));
}

// A page loaded anew while the accept is on its way must not offer the
// button again: that would be a second accept of one press.
void dismiss_notification(const desktop::WeakAppHandle& app, CommandCall& call, const AgentCommands& agent) {
    auto id = desktop::Args::for_page_command(call.name, call.arguments).text("notificationId");
    if (!decoded(id, call.answer)) return;
    latest_events().pressed(*id);
    auto accepted = agent.dismiss_notification(*id);
    if (accepted) return call.answer.resolve(json_string(*accepted));
    if (auto live = app.lock()) (void)latest_events().press_failed(*id, *live);
    call.answer.reject(accepted.error().display());
}

// A task: the appearance query waits for a child process, and the page asks
// right before it says it is ready; on the main thread that wait held the
// handshake, and every other call, behind it.
void check_is_dark_themed(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    call.answer.resolve(json_flag(helpers::is_dark_themed()));
}

void get_latest_notifications(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.answer.resolve(agent.latest_notifications_json());
}

void get_latest_health(const desktop::WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.answer.resolve(agent.latest_health_json());
}

const std::unordered_map<std::string_view, TaskBody>& task_commands() {
    static const auto* table = new std::unordered_map<std::string_view, TaskBody>{
        {"get_demo_mode", get_demo_mode},
        {"dismiss_notification", dismiss_notification},
        {"check_is_dark_themed", check_is_dark_themed},
        {"get_latest_notifications", get_latest_notifications},
        {"get_latest_health", get_latest_health},
    };
    return *table;
}

}  // namespace

bool dispatch_command(const AppHandle& app, CommandCall& call, const AgentCommands& agent) {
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
        if (!queued) shared->answer.reject(queued.error().display());
        return true;
    }
    return false;
}

}  // namespace trelvo::lib
