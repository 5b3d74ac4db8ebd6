#include "lib/agent_link.hpp"

#include <thread>

#include "connection/agent.hpp"
#include "event/objects/notification.hpp"
#include "log/log.hpp"

namespace trelvo::lib {

void start_keep_alive() {
    std::thread([] {
        log::set_thread_name("grpc-keep-alive");
        // The loop never ends while the process runs.
        (void)connection::client().start_grpc_manager();
    }).detach();
}

AgentCommands agent_commands() {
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
