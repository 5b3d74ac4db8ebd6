#pragma once
// The framework's own commands and those of its plug-ins, as the page calls
// them ("plugin:window|hide"): each declared once in command_table.cpp with
// its access rule, where it runs and its handler. They start on the main
// thread after the access check; each answers JSON text or fails with a
// readable error. The application's own commands are in lib/command_table.cpp.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/access_table.hpp"
#include "desktop/answer.hpp"
#include "desktop/command.hpp"
#include "desktop/json_args.hpp"
#include "desktop/page_limits.hpp"
#include "desktop/qt/listeners.hpp"

namespace trelvo::desktop::qt {

class QtRuntime;
class QtWindow;

struct FrameworkCall {
    QtRuntime& runtime;
    QtWindow& caller;
    PageCallback page;  // the calling page load; `handler` is the call's id
    std::vector<const CommandScope*> scopes;
    // A command that answers later moves this into its work.
    Answer answer;
    // Keeps `bytes` more for the call while it waits (the answer it will
    // carry), or says why the window's calls may not hold that much.
    std::function<Result<void>(std::size_t bytes)> hold;
};

// A handler answers with JSON, or with nothing when it took `call.answer`
// to answer later.
using Command = Result<std::optional<Json>> (*)(const Args&, FrameworkCall&);

struct FrameworkCommand {
    std::string_view name;
    Access access;
    RunsOn runs_on;
    Command handler;
};

// The entry of `name`, or null when the framework has no such command.
const FrameworkCommand* find_framework_command(std::string_view name);

// Who may call `name`: its entry's rule; a name without one is checked
// against the grants all the same, so that its refusal says so.
Access framework_access(std::string_view name);

// The answer as JSON text, or nothing when the command took `call.answer`
// to answer later.
Result<std::optional<std::string>> run_framework_command(std::string_view name, const Args& args, FrameworkCall& call);

// Full names of the commands answered here.
std::vector<std::string> implemented_framework_commands();

}  // namespace trelvo::desktop::qt
