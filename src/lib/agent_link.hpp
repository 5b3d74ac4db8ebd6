#pragma once
// The shell's doors to the process-wide agent client.

#include <memory>

#include "lib/command_table.hpp"
#include "lib/handshake.hpp"
#include "lib/keep_alive_start.hpp"

namespace trelvo::lib {

// Starts the keep-alive loop of the agent link on a detached thread; it runs
// for the life of the process. A start that fails is tried again through
// `later`; the event loop resumes a try that had to wait for it.
std::shared_ptr<KeepAliveStart> start_keep_alive(KeepAliveStart::Later later);

// The page's agent commands and the three forwarding operations, bound to the client.
AgentCommands agent_commands();
Forwarding agent_forwarding();

}  // namespace trelvo::lib
