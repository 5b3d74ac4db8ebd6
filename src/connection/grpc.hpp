#pragma once
// The streaming side of the agent link: the endpoint manager owns the stop
// signal of the stream forwarders, the two queues between the forwarders and
// the agent client's forwarding tasks, and the link's health flag;
// keep_grpc_alive probes the agent and restarts the streams when the link has
// become healthy again.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "agent/v1/agent.pb.h"
#include "connection/bounded_queue.hpp"
#include "connection/conn.hpp"
#include "connection/fair_mutex.hpp"
#include "connection/link_timing.hpp"
#include "connection/quit_signal.hpp"
#include "connection/stop_signal.hpp"
#include "event/objects/notification.hpp"
#include "lib/error.hpp"

namespace trelvo::connection {

using NotificationList = std::vector<event::objects::Notification>;

inline constexpr std::size_t stream_queue_capacity = 1000;

class GrpcEndpointManager {
public:
    // Runs a forwarder task; by default on a detached thread of its own.
    using Spawn = std::function<void(std::function<void()>)>;

    explicit GrpcEndpointManager(std::shared_ptr<ConnectionManager> connection = CONNECTION(),
                                 LinkTiming timing = {}, Spawn spawn = nullptr);

    // Stops the running forwarders (cancelling their streams), then starts a
    // new pair. The caller holds the manager's lock.
    Result<void> restart_all_streams();
    void start_forwarding_notifications();
    void start_forwarding_commands();

    // One probe of the agent.
    Result<agent::v1::HealthCheckResponse> health_check() const;

    // What a forwarder task is given; each holds its own copies.
    struct ForwarderHandles {
        std::shared_ptr<ConnectionManager> connection;
        std::shared_ptr<StopSignal> stop;
        StopSignal::Subscription subscription;
        std::shared_ptr<std::atomic<bool>> is_healthy;
    };
    static Result<void> forwarding_notifications_handler(const ForwarderHandles& handles,
                                                         const Sender<NotificationList>& sender);
    static Result<void> forwarding_commands_handler(const ForwarderHandles& handles,
                                                    const Sender<agent::v1::Command>& sender);

    std::shared_ptr<StopSignal> stop_tx = std::make_shared<StopSignal>();
    std::shared_ptr<QuitSignal> quit_tx = std::make_shared<QuitSignal>();
    GrpcStreamInfo<NotificationList> notification_stream = bounded_queue<NotificationList>(stream_queue_capacity);
    GrpcStreamInfo<agent::v1::Command> command_stream = bounded_queue<agent::v1::Command>(stream_queue_capacity);
    std::shared_ptr<std::atomic<bool>> is_healthy = std::make_shared<std::atomic<bool>>(false);

    std::shared_ptr<ConnectionManager> connection() const { return connection_; }
    const LinkTiming& timing() const { return timing_; }
    // Forwarder tasks that have not ended yet.
    int running_forwarders() const { return running_->load(); }

private:
    ForwarderHandles handles();

    std::shared_ptr<ConnectionManager> connection_;
    LinkTiming timing_;
    Spawn spawn_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

// The manager and the lock that guards it, shared by the agent client and
// the keep-alive loop.
struct LockedGrpcEndpointManager {
    LockedGrpcEndpointManager(std::shared_ptr<ConnectionManager> connection, LinkTiming timing,
                              GrpcEndpointManager::Spawn spawn = nullptr)
        : manager(std::move(connection), timing, std::move(spawn)) {}
    FairMutex mutex;
    GrpcEndpointManager manager;
};

// Runs until the manager's quit signal is sent; never fails.
Result<void> keep_grpc_alive(std::shared_ptr<LockedGrpcEndpointManager> grpc_manager);

}  // namespace trelvo::connection
