#include "connection/grpc.hpp"

#include <thread>

#include "connection/repeated_failure.hpp"
#include "connection/wire_debug.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::grpc";

void spawn_detached(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace

GrpcEndpointManager::GrpcEndpointManager(std::shared_ptr<ConnectionManager> connection, LinkTiming timing,
                                         Spawn spawn)
    : connection_(std::move(connection)), timing_(timing), spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

std::optional<GrpcEndpointManager::ForwarderHandles> GrpcEndpointManager::replace(Slot& slot) {
    if (stopped_ || (slot.run && slot.run->working())) return std::nullopt;
    if (slot.run && !slot.run->has_ended()) slot.superseded.push_back(slot.run);
    std::erase_if(slot.superseded, [](const auto& run) { return run->has_ended(); });
    slot.run = std::make_shared<ForwarderRun>();
    return ForwarderHandles{connection_, slot.run, slot.superseded, slot.delivered, is_healthy};
}

template <class Entry, class Handler>
void GrpcEndpointManager::start(ForwarderHandles handles, const char* thread_name, const char* failure_text,
                                Sender<Entry> sender, Handler handler) {
    running_->fetch_add(1);
    spawn_([running = running_, handles = std::move(handles), thread_name, failure_text, sender = std::move(sender),
            handler] {
        log::set_thread_name(thread_name);
        auto result = handler(handles, sender);
        // Ended before the flag is cleared: a restart that sees the flag
        // cleared must also see this forwarder gone.
        handles.run->ended();
        if (!result) {
            TLOG_ERROR(target, "{}{}", failure_text, result.error().debug());
            handles.is_healthy->store(false);
        }
        running->fetch_sub(1);
    });
}

void GrpcEndpointManager::restart_all_streams() {
    std::optional<ForwarderHandles> notifications, commands;
    {
        std::lock_guard lock(mutex_);
        notifications = replace(notifications_);
        commands = replace(commands_);
    }
    if (notifications)
        start(std::move(*notifications), "notifications-stream", "Error in forwarding notifications handler: ",
              notification_stream.sender, forwarding_notifications_handler);
    if (commands)
        start(std::move(*commands), "commands-stream", "Error in forwarding commands handler: ", command_stream.sender,
              forwarding_commands_handler);
}

void GrpcEndpointManager::stop_all_streams() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto* slot : {&notifications_, &commands_}) {
        if (slot->run) slot->run->cancel();
        for (auto& run : slot->superseded) run->cancel();
    }
}

std::expected<agent::v1::HealthCheckResponse, ProbeFailure> GrpcEndpointManager::health_check() const {
    auto client = connection_->connection();
    if (!client) return std::unexpected(ProbeFailure{client.error(), std::nullopt});
    agent::v1::HealthCheckRequest request;
    TLOG_TRACE(target, "Sending health check request: {}", debug(request));
    auto response = client->health_check(request);
    if (!response) return std::unexpected(ProbeFailure{response.error().to_error(), response.error()});
    TLOG_TRACE(target, "Received health check response: {}", debug(*response));
    return *response;
}

namespace {

// The records of a failed probe; a failure that repeats is written once,
// then summed up once per interval.
void log_probe_failure(RepeatedFailure& failures, const ProbeFailure& failure) {
    const auto note = failures.failed(failure.error.debug());
    if (!note.write) return;
    if (note.repeats > 0) {
        TLOG_INFO(target, "Error sending request to GRPC health check: error {} (the same failure {} more times)",
                  failure.error.debug(), note.repeats);
        return;
    }
    if (failure.status) TLOG_ERROR(target, "Failed to receive health check response: {}", failure.status->debug());
    TLOG_INFO(target, "Error sending request to GRPC health check: error {}", failure.error.debug());
}

}  // namespace

Result<void> keep_grpc_alive(std::shared_ptr<GrpcEndpointManager> manager) {
    TLOG_INFO(target, "Starting GRPC endpoint manager");
    manager->restart_all_streams();
    auto& quit = *manager->quit_tx;
    const auto& timing = manager->timing();
    auto& is_healthy = *manager->is_healthy;
    RepeatedFailure failures(timing.repeat_summary);

    bool quitting = quit.sleep_for(timing.first_restart_pause);
    while (!quitting) {
        if (auto probe = manager->health_check(); !probe) {
            log_probe_failure(failures, probe.error());
            is_healthy.store(false);
        } else {
            if (const auto failed = failures.succeeded(); failed > 0)
                TLOG_INFO(target, "Health check answered again after {} failed probes", failed);
            if (!is_healthy.load()) {
                TLOG_INFO(target, "Restarting services. Healthy again");
                // Healthy before the restart: a new forwarder that fails at
                // once clears the flag after this store, and its failure stands.
                is_healthy.store(true);
                manager->restart_all_streams();
                TLOG_INFO(target, "Services restarted!, healthy: {}", is_healthy.load());
            }
        }
        quitting = quit.sleep_for(timing.keep_alive);
    }
    TLOG_DEBUG(target, "Quitting grpc keepalive");
    return {};
}

}  // namespace trelvo::connection
