#pragma once
// The shell's doors to the process-wide agent client.

#include "lib/dispatch.hpp"
#include "lib/handshake.hpp"

namespace trelvo::lib {

// Starts the keep-alive loop of the agent link on a detached thread; it runs
// for the life of the process.
void start_keep_alive();

// The page's agent commands and the three forwarding operations, bound to the client.
AgentCommands agent_commands();
Forwarding agent_forwarding();

}  // namespace trelvo::lib
