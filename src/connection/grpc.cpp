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
    : connection_(std::move(connection)), timing_(timing), spawn_(spawn ? std::move(spawn) : Spawn(spawn_detached)) {
    const StreamFailures::Timing failures{timing.stream_retry_first, timing.stream_retry_longest, timing.steady_stream,
                                          timing.repeat_summary};
    for (auto* slot : {&notifications_, &commands_}) {
        slot->failures = std::make_shared<StreamFailures>(failures);
        slot->records = std::make_shared<RecordBudget>(timing.message_records_burst, timing.message_records_per_second);
    }
}

bool GrpcEndpointManager::needs_forwarder(const Slot& slot) const {
    return !stopped_ && !(slot.run && slot.run->working());
}

std::optional<GrpcEndpointManager::ForwarderHandles> GrpcEndpointManager::replace(Slot& slot, Replacement& what) {
    what = Replacement::NotNeeded;
    if (!needs_forwarder(slot)) return std::nullopt;
    if (!slot.failures->due()) {
        what = Replacement::Pausing;
        return std::nullopt;
    }
    what = Replacement::Started;
    if (slot.run && !slot.run->has_ended()) slot.superseded.push_back(slot.run);
    std::erase_if(slot.superseded, [](const auto& run) { return run->has_ended(); });
    slot.run = std::make_shared<ForwarderRun>();
    return ForwarderHandles{connection_,   slot.run,     slot.superseded, slot.delivered,
                            slot.failures, slot.records, is_healthy,    slot.failures->repeating(),
                            timing_.predecessor_grace};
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
            const auto& failure = result.error();
            const auto& note = failure.note;
            if (note.write && note.repeats == 0) {
                TLOG_ERROR(target, "{}{}", failure_text, failure.error.debug());
            } else if (note.write) {
                TLOG_ERROR(target, "{}{} (the same failure {} more times)", failure_text, failure.error.debug(),
                           note.repeats);
            }
            handles.is_healthy->store(false);
        }
        running->fetch_sub(1);
    });
}

bool GrpcEndpointManager::restart_all_streams() {
    std::optional<ForwarderHandles> notifications, commands;
    Replacement notifications_done{}, commands_done{};
    {
        std::lock_guard lock(mutex_);
        notifications = replace(notifications_, notifications_done);
        commands = replace(commands_, commands_done);
        probe_failed_ = false;
    }
    if (notifications)
        start(std::move(*notifications), "notifications-stream", "Error in forwarding notifications handler: ",
              notification_stream.sender, forwarding_notifications_handler);
    if (commands)
        start(std::move(*commands), "commands-stream", "Error in forwarding commands handler: ", command_stream.sender,
              forwarding_commands_handler);
    return notifications_done != Replacement::Pausing && commands_done != Replacement::Pausing;
}

bool GrpcEndpointManager::restart_is_news() {
    std::lock_guard lock(mutex_);
    if (probe_failed_) return true;
    bool any = false;
    for (const auto* slot : {&notifications_, &commands_}) {
        if (!needs_forwarder(*slot)) continue;
        if (!slot->failures->repeating()) return true;
        any = true;
    }
    return !any;
}

void GrpcEndpointManager::probe_failed() {
    is_healthy->store(false);
    std::lock_guard lock(mutex_);
    probe_failed_ = true;
}

void GrpcEndpointManager::forget_delivered_notifications() {
    std::lock_guard lock(mutex_);
    notifications_.delivered->forget();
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
            manager->probe_failed();
        } else {
            if (const auto failed = failures.succeeded(); failed > 0)
                TLOG_INFO(target, "Health check answered again after {} failed probes", failed);
            if (!is_healthy.load()) {
                // A stream the agent fails again as before is restarted quietly.
                const bool news = manager->restart_is_news();
                if (news) TLOG_INFO(target, "Restarting services. Healthy again");
                // Healthy before the restart: a new forwarder that fails at
                // once clears the flag after this store, and its failure stands.
                is_healthy.store(true);
                if (!manager->restart_all_streams()) is_healthy.store(false);
                if (news) TLOG_INFO(target, "Services restarted!, healthy: {}", is_healthy.load());
            }
        }
        quitting = quit.sleep_for(timing.keep_alive);
    }
    TLOG_DEBUG(target, "Quitting grpc keepalive");
    return {};
}

}  // namespace trelvo::connection
