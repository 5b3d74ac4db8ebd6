#include "connection/grpc.hpp"

#include <mutex>
#include <thread>

#include "connection/wire_debug.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::grpc";

void spawn_detached(std::function<void()> task) { std::thread(std::move(task)).detach(); }

// Starts one forwarder task; `running` counts it while it lives.
template <class Task>
void start_counted(const GrpcEndpointManager::Spawn& spawn, std::shared_ptr<std::atomic<int>> running, Task task) {
    running->fetch_add(1);
    spawn([running = std::move(running), task = std::move(task)]() mutable {
        task();
        running->fetch_sub(1);
    });
}

template <class Entry, class Handler>
void run_forwarder(const char* thread_name, const char* failure_text, GrpcEndpointManager::ForwarderHandles handles,
                   Sender<Entry> sender, Handler handler) {
    log::set_thread_name(thread_name);
    auto result = handler(handles, sender);
    if (!result) {
        TLOG_ERROR(target, "{}{}", failure_text, result.error().debug());
        handles.is_healthy->store(false);
    }
}

}  // namespace

GrpcEndpointManager::GrpcEndpointManager(std::shared_ptr<ConnectionManager> connection, LinkTiming timing,
                                         Spawn spawn)
    : connection_(std::move(connection)), timing_(timing), spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {}

GrpcEndpointManager::ForwarderHandles GrpcEndpointManager::handles() {
    // Subscribed after the stop signal that preceded this start, so the new
    // forwarder never sees it.
    return ForwarderHandles{connection_, stop_tx, stop_tx->subscribe(), is_healthy};
}

Result<void> GrpcEndpointManager::restart_all_streams() {
    if (auto sent = stop_tx->send(); !sent) return sent;
    start_forwarding_notifications();
    start_forwarding_commands();
    return {};
}

void GrpcEndpointManager::start_forwarding_notifications() {
    start_counted(spawn_, running_, [handles = handles(), sender = notification_stream.sender] {
        run_forwarder("notifications-stream", "Error in forwarding notifications handler: ", handles, sender,
                      forwarding_notifications_handler);
    });
}

void GrpcEndpointManager::start_forwarding_commands() {
    start_counted(spawn_, running_, [handles = handles(), sender = command_stream.sender] {
        run_forwarder("commands-stream", "Error in forwarding commands handler: ", handles, sender,
                      forwarding_commands_handler);
    });
}

Result<agent::v1::HealthCheckResponse> GrpcEndpointManager::health_check() const {
    auto client = connection_->connection();
    if (!client) return std::unexpected(client.error());
    agent::v1::HealthCheckRequest request;
    TLOG_TRACE(target, "Sending health check request: {}", debug(request));
    auto response = client->health_check(request);
    if (!response) {
        TLOG_ERROR(target, "Failed to receive health check response: {}", response.error().debug());
        return std::unexpected(response.error().to_error());
    }
    TLOG_TRACE(target, "Received health check response: {}", debug(*response));
    return *response;
}

Result<void> keep_grpc_alive(std::shared_ptr<LockedGrpcEndpointManager> grpc_manager) {
    TLOG_INFO(target, "Starting GRPC endpoint manager");
    auto& manager = grpc_manager->manager;
    std::shared_ptr<std::atomic<bool>> is_healthy;
    bool quit = false;
    {
        std::lock_guard lock(grpc_manager->mutex);
        if (auto started = manager.restart_all_streams(); !started)
            TLOG_ERROR(target, "Error initializing streams: {}", started.error().display());
        std::this_thread::sleep_for(manager.timing().first_restart_pause);
        is_healthy = manager.is_healthy;
        quit = manager.quit_tx->sent();
    }

    while (!quit) {
        if (auto probe = manager.health_check(); !probe) {
            TLOG_INFO(target, "Error sending request to GRPC health check: error {}", probe.error().debug());
            is_healthy->store(false);
        } else if (!is_healthy->load()) {
            TLOG_INFO(target, "Restarting services. Healthy again");
            std::lock_guard lock(grpc_manager->mutex);
            // Healthy before the restart: a new forwarder that fails at once
            // clears the flag after this store, and its failure stands.
            is_healthy->store(true);
            if (auto restarted = manager.restart_all_streams(); !restarted) {
                is_healthy->store(false);
                TLOG_ERROR(target, "Error restarting services: {}", restarted.error().display());
            } else {
                TLOG_INFO(target, "Services restarted!, healthy: {}", is_healthy->load());
            }
        }
        std::lock_guard lock(grpc_manager->mutex);
        quit = manager.quit_tx->sent();
        if (!quit) quit = manager.quit_tx->sleep_for(manager.timing().keep_alive);
    }
    TLOG_DEBUG(target, "Quitting grpc keepalive");
    return {};
}

}  // namespace trelvo::connection
