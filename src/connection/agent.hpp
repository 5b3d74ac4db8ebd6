#pragma once
// The agent client: the side of the link that faces the page. It owns the
// endpoint manager, keeps the latest notification list and health record,
// and runs the long-lived operations that carry the agent's batches,
// commands and health to the page as events. Each long-lived operation
// blocks; the caller runs it on a thread of its own.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "connection/accept.hpp"
#include "connection/conn.hpp"
#include "connection/grpc.hpp"
#include "connection/health.hpp"
#include "connection/link_timing.hpp"
#include "connection/record_budget.hpp"
#include "desktop/emitter.hpp"
#include "event/objects/filters.hpp"
#include "event/objects/notification.hpp"
#include "platform/thread.hpp"

namespace trelvo::connection {

class Client {
public:
    struct Deps {
        std::shared_ptr<ConnectionManager> connection;
        LinkTiming timing;
        UserLookup users;
        event::objects::FocusModeFilter filter;
        // Starts the stream forwarders' threads (none: the platform's).
        platform::ThreadStarter start_thread = nullptr;
        // The process's connection, the real pauses, the system's user
        // database and focus setting.
        static Deps system();
    };

    explicit Client(Deps deps);

    // The keep-alive loop; returns when shutdown() ends it (never in the program).
    Result<void> start_grpc_manager();
    // Each emits its events until an emit fails (returned) or shutdown() (success).
    Result<void> forward_notifications(desktop::Emitter& emitter);
    Result<void> forward_commands(desktop::Emitter& emitter);
    // Also fails at once when no connection can be had at its start.
    Result<void> forward_health(desktop::Emitter& emitter);

    std::vector<event::objects::Notification> get_latest_notifications();
    Health get_latest_health();

    // Tells the agent that the user accepted the notification; gives the id
    // back. The page shows the error's display text.
    Result<std::string> dismiss_notification(std::string notification_id);

    // Ends every loop and stream of this client (tests; orderly shutdown).
    void shutdown();

    bool is_healthy() const { return grpc_manager_->is_healthy->load(); }
    int running_forwarders() const { return grpc_manager_->running_forwarders(); }
    std::size_t pending_notification_batches() const { return grpc_manager_->notification_stream.receiver.size(); }
    // What the stream forwarders queue for forward_notifications, for a
    // reader of its own (tests that look at the link alone).
    Receiver<NotificationList> notification_queue() const { return grpc_manager_->notification_stream.receiver; }

private:
    bool quitting() const { return grpc_manager_->quit_tx->sent(); }
    template <class Entry, class Pending, class Merge, class Handle>
    Result<void> drain(const Receiver<Entry>& receiver, std::string_view stream, Merge&& merge, Handle&& handle);
    Result<void> emit_command(desktop::Emitter& emitter, const agent::v1::Command& command);

    std::shared_ptr<ConnectionManager> connection_;
    LinkTiming timing_;
    UserLookup users_;
    event::objects::FocusModeFilter filter_;
    std::shared_ptr<GrpcEndpointManager> grpc_manager_;
    std::mutex notifications_mutex_;
    std::vector<event::objects::Notification> notifications_cache_;
    std::mutex health_mutex_;
    Health health_cache_;
    // How the health task ends: shut down, or its emit failed.
    struct HealthRun {
        bool quit = false;
        std::optional<Error> failed;
    };
    Guarded<HealthRun> health_run_;
    RecordBudget emit_records_;
};

// The process-wide client: created on first use, never destroyed.
Client& client();

}  // namespace trelvo::connection
