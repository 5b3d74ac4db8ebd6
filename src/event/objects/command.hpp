#pragma once
// Names of the events that carry the agent's commands to the page.

#include <string>

namespace trelvo::event::objects {

enum class CommandEventNames { SetBrandingMessage = 0, SetTrayTooltip = 1, SetTitlebarTitle = 2 };

std::string to_string(CommandEventNames name);

}  // namespace trelvo::event::objects
