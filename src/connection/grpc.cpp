/*
 * Decides and starts the stream forwarders for notifications and commands, and feeds probe results
 * into that decision. Under one mutex, each of the two slots is checked for whether its forwarder
 * still works and whether its failure pause is over, and a new run's handles are collected.
 * Outside the lock, each forwarder is started on a thread of its own. That thread runs the
 * handler, marks its run ended, and on failure logs it and clears the shared health flag. A failed
 * probe makes the next restart news, and an answer over a newly dialled socket resets the slots'
 * failure pauses.
 */
#include "connection/grpc.hpp"

#include "connection/wire_debug.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::grpc";

// Logs why a forwarder ended, unless it repeats a failure being summed up.
void log_forwarder_failure(const char* failure_text, const GrpcEndpointManager::Failure& failure) {
    const auto& note = failure.note;
    // Only notes marked for writing are logged. With repeats at 0 it is the first occurrence; a
    // positive count sums up the repeats since the last written one.
    if (note.write && note.repeats == 0) {
        TLOG_ERROR(target, "{}{}", failure_text, failure.error.debug());
    } else if (note.write) {
        TLOG_ERROR(target, "{}{} (the same failure {} more times)", failure_text, failure.error.debug(),
                   note.repeats);
    }
}

}  // namespace

GrpcEndpointManager::GrpcEndpointManager(std::shared_ptr<ConnectionManager> connection, LinkTiming timing,
                                         platform::ThreadStarter start_thread)
    : connection_(std::move(connection)),
      timing_(timing),
      start_thread_(start_thread ? std::move(start_thread) : platform::ThreadStarter(platform::start_detached)) {
    // Each slot gets its own StreamFailures and RecordBudget built from the same timing, so
    // notifications and commands pause and budget independently.
    const StreamFailures::Timing failures{timing.stream_retry_first, timing.stream_retry_longest, timing.steady_stream,
                                          timing.repeat_summary};
    for (auto* slot : {&notifications_, &commands_}) {
        slot->failures = std::make_shared<StreamFailures>(failures);
        slot->records = std::make_shared<RecordBudget>(timing.message_records_burst, timing.message_records_per_second);
    }
}

bool GrpcEndpointManager::needs_forwarder(const Slot& slot) const {
    // After stop_all_streams nothing is needed; otherwise a slot needs a forwarder when it has no
    // run or its run no longer works.
    return !stopped_ && !(slot.run && slot.run->working());
}

std::optional<GrpcEndpointManager::ForwarderHandles> GrpcEndpointManager::replace(Slot& slot, Replacement& what) {
    what = Replacement::NotNeeded;
    if (!needs_forwarder(slot)) return std::nullopt;
    // While the failure pause is not over, the old run is left in place and the restart reports
    // false.
    if (!slot.failures->due()) {
        what = Replacement::Pausing;
        return std::nullopt;
    }
    what = Replacement::Started;
    // A run that has not ended is kept as a predecessor for the new run to let go of. Ended ones
    // are pruned so the list does not grow across restarts.
    if (slot.run && !slot.run->has_ended()) slot.superseded.push_back(slot.run);
    std::erase_if(slot.superseded, [](const auto& run) { return run->has_ended(); });
    slot.run = std::make_shared<ForwarderRun>();
    return ForwarderHandles{connection_,   slot.run,     slot.superseded, slot.delivered,
                            slot.failures, slot.records, is_healthy,    slot.failures->repeating(),
                            timing_.predecessor_grace};
}

template <class Entry, class Handler>
bool GrpcEndpointManager::start(Slot& slot, ForwarderHandles handles, const char* thread_name,
                                const char* failure_text, Sender<Entry> sender, Handler handler) {
    // Counted before the thread starts, so running_forwarders never misses a task already running.
    // The lambda holds its own shared pointer to the counter.
    running_->fetch_add(1);
    auto run = handles.run;
    auto failures = handles.failures;
    auto started = start_thread_({thread_name}, [running = running_, handles = std::move(handles), thread_name,
                                                 failure_text, sender = std::move(sender), handler] {
        log::set_thread_name(thread_name);
        auto result = handler(handles, sender);
        // Ended before the flag is cleared: a restart that sees the flag
        // cleared must also see this forwarder gone.
        handles.run->ended();
        if (!result) {
            log_forwarder_failure(failure_text, result.error());
            // Clearing the flag means the keep-alive's next good probe asks for a restart.
            handles.is_healthy->store(false);
        }
        running->fetch_sub(1);
    });
    if (started) return true;
    // A run that never started is neither kept nor counted as working; the
    // next restart (after the next good probe) tries again.
    running_->fetch_sub(1);
    run->ended();
    {
        std::lock_guard lock(mutex_);
        // Cleared only if the slot still holds this run, so a newer run set by a later restart is
        // kept.
        if (slot.run == run) slot.run.reset();
    }
    const auto now = std::chrono::steady_clock::now();
    // A failed thread start is recorded in the slot's failures, so repeated start errors pause and
    // are summed up like stream failures.
    const Failure failure{started.error(), failures->failed(started.error().debug(), false, now)};
    log_forwarder_failure(failure_text, failure);
    is_healthy->store(false);
    return false;
}

bool GrpcEndpointManager::restart_all_streams() {
    std::optional<ForwarderHandles> notifications, commands;
    Replacement notifications_done{}, commands_done{};
    {
        std::lock_guard lock(mutex_);
        // start takes mutex_ itself when a thread fails to start, so threads are started only
        // after this lock is released.
        notifications = replace(notifications_, notifications_done);
        commands = replace(commands_, commands_done);
        probe_failed_ = false;
    }
    // Example: notifications Started and commands Pausing gives false even when the notification
    // thread starts.
    bool all = notifications_done != Replacement::Pausing && commands_done != Replacement::Pausing;
    if (notifications)
        all &= start(notifications_, std::move(*notifications), "notifications-stream",
                     "Error in forwarding notifications handler: ", notification_stream.sender,
                     forwarding_notifications_handler);
    if (commands)
        all &= start(commands_, std::move(*commands), "commands-stream", "Error in forwarding commands handler: ",
                     command_stream.sender, forwarding_commands_handler);
    return all;
}

bool GrpcEndpointManager::restart_is_news() {
    std::lock_guard lock(mutex_);
    // A failed probe since the last restart makes the restart news, whatever the slots say.
    if (probe_failed_) return true;
    bool any = false;
    for (const auto* slot : {&notifications_, &commands_}) {
        if (!needs_forwarder(*slot)) continue;
        if (!slot->failures->repeating()) return true;
        any = true;
    }
    // No slot needing a forwarder also counts as news. One slot needing a forwarder with a
    // repeating failure, with the other working, yields false.
    return !any;
}

void GrpcEndpointManager::probe_failed() {
    is_healthy->store(false);
    std::lock_guard lock(mutex_);
    probe_failed_ = true;
}

void GrpcEndpointManager::probe_answered(std::uint64_t socket) {
    std::lock_guard lock(mutex_);
    // The same socket as the last answer changes nothing. A different number means a new dial, so
    // both slots' failure pauses are reset.
    if (socket == answering_socket_) return;
    answering_socket_ = socket;
    for (auto* slot : {&notifications_, &commands_}) slot->failures->agent_answered_anew();
}

void GrpcEndpointManager::forget_delivered_notifications() {
    std::lock_guard lock(mutex_);
    notifications_.delivered->forget();
}

void GrpcEndpointManager::stop_all_streams() {
    std::lock_guard lock(mutex_);
    // stopped_ makes needs_forwarder false from now on, and both current and superseded runs are
    // cancelled.
    stopped_ = true;
    for (auto* slot : {&notifications_, &commands_}) {
        if (slot->run) slot->run->cancel();
        for (auto& run : slot->superseded) run->cancel();
    }
}

std::optional<PendingCall> GrpcEndpointManager::health_check(std::function<void(ProbeOutcome)> then) const {
    auto client = connection_->connection();
    if (!client) {
        // Without a client, the callback runs right here with socket 0 and no status, and no
        // pending call is returned.
        then(ProbeOutcome{std::unexpected(ProbeFailure{client.error(), std::nullopt}), 0});
        return std::nullopt;
    }
    agent::v1::HealthCheckRequest request;
    TLOG_TRACE(target, "Sending health check request: {}", debug(request));
    return client->health_check_then(request, [then = std::move(then)](TrelvoServiceClient::HealthAnswer answer) {
        if (!answer.response) {
            const auto& status = answer.response.error();
            // The call's status is kept with its error so the callback can log it.
            return then(ProbeOutcome{std::unexpected(ProbeFailure{status.to_error(), status}), answer.socket});
        }
        TLOG_TRACE(target, "Received health check response: {}", debug(*answer.response));
        then(ProbeOutcome{std::move(*answer.response), answer.socket});
    });
}

}  // namespace trelvo::connection
