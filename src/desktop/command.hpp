#pragma once
// A command call from the page as the program's command handler sees it.
//
// The handler gets the call and returns true when it knows the name; it then
// answers through the call's answer, inline, or later from any thread (the
// answer moves into a task). For an unknown name it returns false and leaves
// the answer in the call: the framework rejects it with a "not found" text.
// An answer dropped unanswered rejects the call (answer.hpp).

#include <functional>
#include <string>

#include "desktop/answer.hpp"

namespace trelvo::desktop {

// Where a call came from.
struct CallAccess {
    std::string window_label;  // label of the calling window
    std::string origin;        // origin of the calling page, e.g. "app://localhost"
    bool local = false;        // the page is the application's own (served from its assets)
};

// Who may call a command. A page that is not the application's own may call
// none at all.
enum class Access {
    OwnPage,  // the application's page, always
    Granted,  // the application's page, as far as its grants allow (access_table.hpp)
};

// Where a command's body runs.
enum class RunsOn {
    Main,    // on the main thread, which it must not hold up
    Worker,  // as a task on a worker (the framework's check their arguments on the main thread first)
};

struct CommandCall {
    std::string name;
    std::string arguments = "{}";  // a JSON object, as text
    Answer answer;
    CallAccess access;
};

using CommandHandler = std::function<bool(CommandCall&)>;

// The text of the rejection for a name no handler knows.
std::string command_not_found(const std::string& name);

}  // namespace trelvo::desktop
