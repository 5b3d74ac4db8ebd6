/*
 * Builds the process-wide agent client and holds its short operations: reading the cached
 * notification list and health, accepting a notification, and shutting down. Each cache is read
 * under its own mutex and handed back by value, so a caller never holds a reference that the
 * forwarders' writes could change.
 */
#include "connection/agent.hpp"

#include <mutex>

#include "helpers/focus.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace objects = event::objects;

namespace {

constexpr const char* target = "trelvo_lib::connection::agent";

}  // namespace

Client::Deps Client::Deps::system() {
    auto focus = objects::FocusModeFilter::Deps::system([] { return helpers::is_in_dnd_mode(); });
    return Deps{CONNECTION(), LinkTiming{}, UserLookup::system(), objects::FocusModeFilter(std::move(focus))};
}

// connection_ is declared before grpc_manager_, so it copies the shared pointer before
// grpc_manager_'s initializer moves it out of deps; putting the members in another order would
// leave connection_ empty.
Client::Client(Deps deps)
    : connection_(deps.connection),
      timing_(deps.timing),
      users_(std::move(deps.users)),
      filter_(std::move(deps.filter)),
      grpc_manager_(std::make_shared<GrpcEndpointManager>(std::move(deps.connection), deps.timing,
                                                          std::move(deps.start_thread))),
      emit_records_(deps.timing.message_records_burst, deps.timing.message_records_per_second) {}

Result<void> Client::start_grpc_manager() {
    log::Span span(target, "keep_grpc_alive");
    return keep_grpc_alive(grpc_manager_);
}

std::vector<objects::Notification> Client::get_latest_notifications() {
    std::vector<objects::Notification> copy;
    {
        std::lock_guard lock(notifications_mutex_);
        // Only the copy happens under the lock; the debug record is written after it is released.
        copy = notifications_cache_;
    }
    TLOG_DEBUG(target, "Got {} initial notifications", copy.size());
    return copy;
}

Health Client::get_latest_health() {
    std::lock_guard lock(health_mutex_);
    return health_cache_;
}

Result<std::string> Client::dismiss_notification(std::string notification_id) {
    // Whatever comes of the press, the page now shows a view of its own:
    // the agent's next batch decides the view again, a re-sent one included.
    grpc_manager_->forget_delivered_notifications();
    // The request is built before a connection is fetched, so failed name look-ups are logged even
    // when the agent cannot be reached.
    auto request = accept_request(notification_id, users_);
    auto agent = connection_->connection();
    if (!agent) return std::unexpected(agent.error());
    if (auto accepted = agent->accept_notification(std::move(request)); !accepted)
        return std::unexpected(accepted.error().to_error());
    return notification_id;
}

void Client::shutdown() {
    // The quit signal goes first: when a forwarder's receive fails once its receiver is closed,
    // drain sees quitting() and returns success instead of logging and trying again.
    grpc_manager_->quit_tx->send();
    // Setting quit through change() wakes the health task's wait, so it stops without waiting for
    // the next tick.
    health_run_.change([](HealthRun& run) { run.quit = true; });
    grpc_manager_->stop_all_streams();
    grpc_manager_->notification_stream.receiver.close();
    grpc_manager_->command_stream.receiver.close();
}

Client& client() {
    // Never destroyed: detached link threads may use it until the process ends.
    static Client* instance = new Client(Client::Deps::system());
    return *instance;
}

}  // namespace trelvo::connection
