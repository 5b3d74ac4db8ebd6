#pragma once
// The application builder as the program configures it: the shell-open and
// file-read plug-ins, the setup hook and the page's command table.

#include "desktop/app.hpp"
#include "lib/command_table.hpp"

namespace trelvo::lib {

desktop::Builder make_builder(AgentCommands agent);

}  // namespace trelvo::lib
