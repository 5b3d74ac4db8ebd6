#pragma once
// The application's own commands, each declared once in command_table.cpp
// with its access rule, where it runs and its body: decodes the call's
// arguments, runs the body on the main thread or as a detached task, and
// answers the call. The framework's commands are in desktop/qt/command_table.cpp.

#include <functional>
#include <string>

#include "base/error.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/command.hpp"

namespace trelvo::lib {

// What the agent link answers to the page's commands, as JSON texts.
struct AgentCommands {
    // Accepts the notification; the answer is the id itself.
    std::function<Result<std::string>(const std::string& notification_id)> dismiss_notification;
    std::function<std::string()> latest_notifications_json;  // array of notification records
    std::function<std::string()> latest_health_json;         // one health record
};

// True when `call.name` is one of the table's commands: the call is then
// answered, now or by the task started for it. False leaves the call alone.
bool dispatch_command(const desktop::AppHandle& app, desktop::CommandCall& call, const AgentCommands& agent);

}  // namespace trelvo::lib
