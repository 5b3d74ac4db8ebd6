/*
 * Formats the rejection text for unknown commands: "save" gives "command save not found".
 */
#include "desktop/command.hpp"

namespace trelvo::desktop {

std::string command_not_found(const std::string& name) { return "command " + name + " not found"; }

}  // namespace trelvo::desktop
