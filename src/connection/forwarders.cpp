// The two stream forwarders: each holds one server stream of the agent open
// and queues what arrives until the stream ends, fails or is let go of. A
// forwarder that has been let go of ends quietly whatever ended its stream:
// a newer forwarder holds the link now, so its own failure means nothing.

#include <grpcpp/client_context.h>

#include <optional>
#include <string>
#include <variant>

#include "connection/convert.hpp"
#include "connection/grpc.hpp"
#include "connection/wire_debug.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::grpc";
constexpr const char* stream_ended_text = "Received empty message from agent RPC";

using Handles = GrpcEndpointManager::ForwarderHandles;
using Outcome = GrpcEndpointManager::Outcome;
using Failure = GrpcEndpointManager::Failure;

Outcome stopped_quietly() {
    TLOG_DEBUG(target, "Forwarding streams done");
    return {};
}

// A forwarder that started at `started` failed; `agent_caused`: the agent
// ended or refused the stream over a connection that is fine (rather than
// the connection failing under it).
Failure failure(const Handles& h, Error error, bool agent_caused, std::chrono::steady_clock::time_point started) {
    auto note = h.failures->failed(error.debug(), agent_caused, started);
    return Failure{std::move(error), note};
}

// What a message does: queued (or skipped on purpose), dropped as unusable
// (the stream goes on), or the forwarder ends with an error.
struct Dropped {
    Error reason;
};
using Handled = std::variant<std::monostate, Dropped, Error>;

// Lets go of the forwarders this one replaces and waits for them to end, so
// that whatever they still queue comes before this stream's first message.
void take_over(const Handles& h) {
    for (const auto& predecessor : h.predecessors) predecessor->cancel();
    const auto until = std::chrono::steady_clock::now() + h.predecessor_grace;
    for (const auto& predecessor : h.predecessors)
        if (!predecessor->wait_ended(until))
            TLOG_WARN(target, "A replaced forwarder did not end within {} ms; going on without it",
                      h.predecessor_grace.count());
}

// Opens the stream with `open` and hands every message to `handle` until the
// stream ends or fails or the forwarder is let go of. `key` says which part
// of the agent's state a message sets (for dropping a re-sent state).
template <class Open, class Key, class Handle>
Outcome forward_stream(const Handles& h, Open open, Key key, Handle handle) {
    const auto started = std::chrono::steady_clock::now();
    auto failed = [&](Error error, bool agent_caused) -> Outcome {
        return std::unexpected(failure(h, std::move(error), agent_caused, started));
    };
    auto client = h.connection->connection();
    if (!client) return failed(client.error(), false);

    auto context = std::make_shared<grpc::ClientContext>();
    h.run->starting(context);
    auto stream = open(*client, context);
    if (!stream) {
        if (h.run->cancelled()) return stopped_quietly();
        return failed(stream.error().to_error(), client->socket_usable());
    }
    h.run->opened(stream->peer_answers());
    take_over(h);

    // The agent starts every stream with its current state; as long as that
    // repeats what was delivered last, it is not delivered again.
    bool opening = true;
    RepeatedFailure drops(h.failures->summary_interval());
    for (;;) {
        if (h.run->cancelled()) return stopped_quietly();
        auto item = stream->next();
        if (auto* status = std::get_if<RpcStatus>(&item)) {
            if (h.run->cancelled()) return stopped_quietly();
            auto outcome = failure(h, status->to_error(), stream->socket_usable(), started);
            // A repeat is summed up in the task's record alone.
            if (outcome.note.write && outcome.note.repeats == 0)
                TLOG_ERROR(target, "Error receiving message from agent RPC: {}", status->debug());
            return std::unexpected(std::move(outcome));
        }
        if (std::holds_alternative<StreamEnd>(item)) {
            if (h.run->cancelled()) return stopped_quietly();
            TLOG_TRACE(target, "{}", stream_ended_text);
            return failed(Error(stream_ended_text), stream->socket_usable());
        }
        auto& message = std::get<0>(item);
        auto bytes = message.SerializeAsString();
        const int part = key(message);
        if (opening && h.delivered->repeats(part, bytes)) {
            TLOG_DEBUG(target, "Skipped the agent's current state on the new stream: already delivered");
            continue;
        }
        opening = false;
        auto handled = handle(std::move(message));
        if (auto* error = std::get_if<Error>(&handled)) {
            if (h.run->cancelled()) return stopped_quietly();
            return failed(std::move(*error), false);
        }
        if (auto* dropped = std::get_if<Dropped>(&handled)) {
            // Restarting the stream would only bring the same state again; a
            // later batch that converts is shown as it comes.
            const auto note = drops.failed(dropped->reason.debug());
            if (note.write && note.repeats == 0)
                TLOG_ERROR(target, "Dropped a batch from agent RPC: {}", dropped->reason.debug());
            else if (note.write)
                TLOG_ERROR(target, "Dropped a batch from agent RPC: {} (the same failure {} more times)",
                           dropped->reason.debug(), note.repeats);
            continue;
        }
        if (const auto failures = h.failures->delivered(); failures > 1)
            TLOG_INFO(target, "The stream works again after {} failures", failures);
        drops.succeeded();
        h.delivered->note(part, std::move(bytes));
    }
}

// Whether this message's records are written; tells first how many were
// left out before it in a flood.
bool written(RecordBudget& records) {
    const auto take = records.take();
    if (take.write && take.left_out > 0)
        TLOG_DEBUG(target, "{} messages from the agent came too fast to be logged each", take.left_out);
    return take.write;
}

// Queues `entry`, waiting for room unless the forwarder is let go of.
template <class Entry>
Handled queue(const Handles& h, const Sender<Entry>& sender, Entry entry) {
    auto sent = sender.send(std::move(entry), h.run->stop_token());
    if (sent) return {};
    if (h.run->cancelled()) return sent.error();
    TLOG_ERROR(target, "Stream quit: {}", sent.error().display());
    return sent.error();
}

}  // namespace

Outcome GrpcEndpointManager::forwarding_notifications_handler(const ForwarderHandles& handles,
                                                              const Sender<NotificationList>& sender) {
    log::Span span(target, "forward_notifications_handler");
    if (!handles.quiet) TLOG_INFO(target, "Started forward notifications handler");
    return forward_stream(
        handles,
        [](TrelvoServiceClient& client, std::shared_ptr<grpc::ClientContext> context) {
            return client.watch_notifications({}, std::move(context));
        },
        [](const agent::v1::WatchNotificationsResponse&) { return 0; },
        [&](agent::v1::WatchNotificationsResponse response) -> Handled {
            const bool write = log::enabled(log::Level::Debug, target) && written(*handles.records);
            if (write) TLOG_DEBUG(target, "Notifications received from grpc: {}", debug(response.notifications()));
            auto batch = to_model(std::move(response));
            if (!batch) return Dropped{batch.error()};
            // Written after queueing: the page need not wait for the write.
            std::optional<std::string> shown;
            if (write) shown = event::objects::debug(*batch);
            auto queued = queue(handles, sender, std::move(*batch));
            if (shown) TLOG_DEBUG(target, "Notifications collected: {}", *shown);
            return queued;
        });
}

Outcome GrpcEndpointManager::forwarding_commands_handler(const ForwarderHandles& handles,
                                                         const Sender<agent::v1::Command>& sender) {
    log::Span span(target, "forward_commands_handler");
    if (!handles.quiet) TLOG_INFO(target, "Started forward commands handler");
    return forward_stream(
        handles,
        [](TrelvoServiceClient& client, std::shared_ptr<grpc::ClientContext> context) {
            return client.watch_commands({}, std::move(context));
        },
        // Each kind of command sets its own part of the page.
        [](const agent::v1::WatchCommandsResponse& response) {
            return response.has_command() ? static_cast<int>(response.command().command_case()) : -1;
        },
        [&](agent::v1::WatchCommandsResponse response) -> Handled {
            if (!response.has_command()) {
                if (written(*handles.records)) TLOG_DEBUG(target, "Received empty command from commands stream");
                return {};
            }
            return queue(handles, sender, std::move(*response.mutable_command()));
        });
}

}  // namespace trelvo::connection
