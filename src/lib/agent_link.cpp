/*
 * Binds the shell's keep-alive start, page commands and forwarding operations to the process-wide
 * agent client; each lambda calls connection::client() only when it runs, so none of them holds
 * the client.
 */
#include "lib/agent_link.hpp"

#include "connection/agent.hpp"
#include "event/objects/notification.hpp"

namespace trelvo::lib {

std::shared_ptr<KeepAliveStart> start_keep_alive(KeepAliveStart::Later later) {
    // The loop never ends while the process runs.
    auto start = KeepAliveStart::make([] { (void)connection::client().start_grpc_manager(); },
                                      {.later = std::move(later)});
    // Started before the handle is returned, so callers only keep it alive and never start it
    // themselves.
    start->start();
    return start;
}

AgentCommands agent_commands() {
    // Positional initialisation: the lambdas must stay in the order of AgentCommands' fields,
    // which are dismiss, notifications JSON, then health JSON.
    return AgentCommands{
        [](const std::string& id) { return connection::client().dismiss_notification(id); },
        [] { return event::objects::to_json(connection::client().get_latest_notifications()); },
        [] { return connection::to_json(connection::client().get_latest_health()); },
    };
}

Forwarding agent_forwarding() {
    return Forwarding{
        [](desktop::Emitter& emitter) { return connection::client().forward_notifications(emitter); },
        [](desktop::Emitter& emitter) { return connection::client().forward_commands(emitter); },
        [](desktop::Emitter& emitter) { return connection::client().forward_health(emitter); },
    };
}

}  // namespace trelvo::lib
