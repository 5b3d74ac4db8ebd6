#include "lib/command_table.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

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
using desktop::WeakAppHandle;

std::string json_flag(bool flag) { return flag ? "true" : "false"; }

// Rejects the call with the decoding error; true when the value decoded.
template <class T>
bool decoded(const Result<T>& value, Answer& answer) {
    if (value) return true;
    answer.reject(value.error().display());
    return false;
}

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

void resize_window(const WeakAppHandle& weak, CommandCall& call, const AgentCommands&) {
    auto app = weak.lock();
    if (!app) return;
    auto args = desktop::Args::for_page_command(call.name, call.arguments);
    auto width = args.number("width");
    if (!decoded(width, call.answer)) return;
    auto height = args.number("height");
    if (!decoded(height, call.answer)) return;
    once_tray_placed(*app, call, [width = *width, height = *height](const AppHandle& app) {
        helpers::resize_window(app, width, height);
    });
}

void log_frontend_message(const WeakAppHandle&, CommandCall& call, const AgentCommands&) {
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
void display_reminder(const WeakAppHandle& weak, CommandCall& call, const AgentCommands&) {
    auto app = weak.lock();
    if (!app) return;
    frontend::handlers::icon_handler().remind(*app);
    // The latest batch had its reminder (shown now, or as soon as the icon has
    // its place): a page loaded anew must not pop the window up for it again.
    latest_events().reminder_shown();
    call.answer.resolve("null");
}


void get_tray_icon_path(const WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    auto icon_type = icon_type_arg(desktop::Args::for_page_command(call.name, call.arguments), "iconType");
    if (!decoded(icon_type, call.answer)) return;
    auto path = helpers::get_tray_icon_path(*icon_type);
    call.answer.resolve(path ? json_string(*path) : "null");
}

void get_demo_mode(const WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    call.answer.resolve(json_flag(lib::get_demo_mode()));
}

// A page loaded anew while the accept is on its way must not offer the
// button again: that would be a second accept of one press.
void dismiss_notification(const WeakAppHandle& app, CommandCall& call, const AgentCommands& agent) {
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
void check_is_dark_themed(const WeakAppHandle&, CommandCall& call, const AgentCommands&) {
    call.answer.resolve(json_flag(helpers::is_dark_themed()));
}

void get_latest_notifications(const WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.answer.resolve(agent.latest_notifications_json());
}

void get_latest_health(const WeakAppHandle&, CommandCall& call, const AgentCommands& agent) {
    call.answer.resolve(agent.latest_health_json());
}

// A command on a worker moves its call into a task on the framework's pool,
// which answers it; one on the main thread answers before the table returns,
// or once what it waits for is there.
using Body = void (*)(const WeakAppHandle&, CommandCall&, const AgentCommands&);

struct AppCommand {
    std::string_view name;
    desktop::Access access;
    desktop::RunsOn runs_on;
    Body body;
};

using desktop::Access;
using desktop::RunsOn;

constexpr std::array kCommands = std::to_array<AppCommand>({
    {"check_is_dark_themed", Access::OwnPage, RunsOn::Worker, check_is_dark_themed},
    {"dismiss_notification", Access::OwnPage, RunsOn::Worker, dismiss_notification},
    {"display_reminder", Access::OwnPage, RunsOn::Main, display_reminder},
    {"get_demo_mode", Access::OwnPage, RunsOn::Worker, get_demo_mode},
    {"get_latest_health", Access::OwnPage, RunsOn::Worker, get_latest_health},
    {"get_latest_notifications", Access::OwnPage, RunsOn::Worker, get_latest_notifications},
    {"get_tray_icon_path", Access::OwnPage, RunsOn::Main, get_tray_icon_path},
    {"log_frontend_message", Access::OwnPage, RunsOn::Main, log_frontend_message},
    {"resize_window", Access::OwnPage, RunsOn::Main, resize_window},
});

const AppCommand* find(std::string_view name) {
    auto it = std::ranges::find(kCommands, name, &AppCommand::name);
    return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace

bool dispatch_command(const AppHandle& app, CommandCall& call, const AgentCommands& agent) {
    const auto* command = find(call.name);
    if (command == nullptr) return false;
    const WeakAppHandle weak(app);
    if (command->runs_on == RunsOn::Main) {
        command->body(weak, call, agent);
        return true;
    }
    // The call stays reachable here, so a task the pool refuses is rejected
    // with its reason. The task may outlive the caller's table of agent
    // operations; it keeps its own copy.
    auto shared = std::make_shared<CommandCall>(std::move(call));
    auto queued = app.run_task([body = command->body, shared, agent, weak] { body(weak, *shared, agent); });
    if (!queued) shared->answer.reject(queued.error().display());
    return true;
}

}  // namespace trelvo::lib
