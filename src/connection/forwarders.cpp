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

Result<void> stopped_quietly() {
    TLOG_DEBUG(target, "Forwarding streams done");
    return {};
}

// Opens the stream with `open` and hands every message to `handle` until the
// stream ends or fails or the forwarder is let go of. `key` says which part
// of the agent's state a message sets (for dropping a re-sent state).
template <class Open, class Key, class Handle>
Result<void> forward_stream(const Handles& h, Open open, Key key, Handle handle) {
    auto client = h.connection->connection();
    if (!client) return std::unexpected(client.error());

    auto context = std::make_shared<grpc::ClientContext>();
    auto stream = open(*client, context);
    if (!stream) return std::unexpected(stream.error().to_error());
    h.run->opened(context, stream->on_current_connection());
    for (const auto& predecessor : h.predecessors) predecessor->cancel();

    // The agent starts every stream with its current state; as long as that
    // repeats what was delivered last, it is not delivered again.
    bool opening = true;
    for (;;) {
        if (h.run->cancelled()) return stopped_quietly();
        auto item = stream->next();
        if (auto* status = std::get_if<RpcStatus>(&item)) {
            if (h.run->cancelled()) return stopped_quietly();
            TLOG_ERROR(target, "Error receiving message from agent RPC: {}", status->debug());
            return std::unexpected(status->to_error());
        }
        if (std::holds_alternative<StreamEnd>(item)) {
            if (h.run->cancelled()) return stopped_quietly();
            TLOG_TRACE(target, "{}", stream_ended_text);
            return fail(stream_ended_text);
        }
        auto& message = std::get<0>(item);
        auto bytes = message.SerializeAsString();
        const int part = key(message);
        if (opening && h.delivered->repeats(part, bytes)) {
            TLOG_DEBUG(target, "Skipped the agent's current state on the new stream: already delivered");
            continue;
        }
        opening = false;
        if (auto handled = handle(std::move(message)); !handled) return handled;
        h.delivered->note(part, std::move(bytes));
    }
}

template <class Entry>
Result<void> queue(const Sender<Entry>& sender, Entry entry) {
    auto sent = sender.send(std::move(entry));
    if (!sent) TLOG_ERROR(target, "Stream quit: {}", sent.error().display());
    return sent;
}

}  // namespace

Result<void> GrpcEndpointManager::forwarding_notifications_handler(const ForwarderHandles& handles,
                                                                   const Sender<NotificationList>& sender) {
    log::Span span(target, "forward_notifications_handler");
    TLOG_INFO(target, "Started forward notifications handler");
    return forward_stream(
        handles,
        [](TrelvoServiceClient& client, std::shared_ptr<grpc::ClientContext> context) {
            return client.watch_notifications({}, std::move(context));
        },
        [](const agent::v1::WatchNotificationsResponse&) { return 0; },
        [&](agent::v1::WatchNotificationsResponse response) -> Result<void> {
            TLOG_DEBUG(target, "Notifications received from grpc: {}", debug(response.notifications()));
            auto batch = to_model(std::move(response));
            if (!batch) return std::unexpected(batch.error());
            // Written after queueing: the page need not wait for the write.
            std::optional<std::string> shown;
            if (log::enabled(log::Level::Debug, target)) shown = event::objects::debug(*batch);
            auto queued = queue(sender, std::move(*batch));
            if (shown) TLOG_DEBUG(target, "Notifications collected: {}", *shown);
            return queued;
        });
}

Result<void> GrpcEndpointManager::forwarding_commands_handler(const ForwarderHandles& handles,
                                                              const Sender<agent::v1::Command>& sender) {
    log::Span span(target, "forward_commands_handler");
    TLOG_INFO(target, "Started forward commands handler");
    return forward_stream(
        handles,
        [](TrelvoServiceClient& client, std::shared_ptr<grpc::ClientContext> context) {
            return client.watch_commands({}, std::move(context));
        },
        // Each kind of command sets its own part of the page.
        [](const agent::v1::WatchCommandsResponse& response) {
            return response.has_command() ? static_cast<int>(response.command().command_case()) : -1;
        },
        [&](agent::v1::WatchCommandsResponse response) -> Result<void> {
            if (!response.has_command()) {
                TLOG_DEBUG(target, "Received empty command from commands stream");
                return {};
            }
            return queue(sender, std::move(*response.mutable_command()));
        });
}

}  // namespace trelvo::connection
