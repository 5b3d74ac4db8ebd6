#pragma once
// The framework's own commands and those of its plug-ins, as the page calls
// them ("plugin:window|hide"). They run on the main thread after the access
// check; each answers JSON text or fails with a readable error.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/access_table.hpp"
#include "desktop/answer.hpp"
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

// The answer as JSON text, or nothing when the command took `call.answer`
// to answer later.
Result<std::optional<std::string>> run_framework_command(std::string_view name, const Args& args, FrameworkCall& call);

// Full names of the commands answered here.
std::vector<std::string> implemented_framework_commands();

}  // namespace trelvo::desktop::qt
