/*
 * Implements the agent service client over one shared link. Each unary call serializes its
 * request, starts a UnaryCall on the link with that method's deadline from the link's
 * CallDeadlines, blocks until it ends and decodes the raw reply strictly. health_check_then
 * instead hands the end to a callback and returns a PendingCall that keeps the link and the call
 * alive. The two watch methods pass the caller's context to ResponseStream::open, and run_at and
 * cancel_run_at go straight to the link's waiter.
 */
#include "connection/service_client.hpp"

#include "connection/wire_decode.hpp"

namespace trelvo::connection {

namespace {

// Full method paths; the streams report only the last path segment in their error messages.
constexpr const char* health_check_path = "/agent.v1.TrelvoService/HealthCheck";
constexpr const char* accept_notification_path = "/agent.v1.TrelvoService/AcceptNotification";
constexpr const char* watch_notifications_path = "/agent.v1.TrelvoService/WatchNotifications";
constexpr const char* watch_commands_path = "/agent.v1.TrelvoService/WatchCommands";

template <class Response>
RpcResult<Response> decoded(RpcResult<std::string> reply) {
    // A transport or status failure passes through unchanged; only a reply that arrived but does
    // not decode becomes INTERNAL, carrying the decoder's message.
    if (!reply) return std::unexpected(reply.error());
    Response response;
    if (auto ok = decode_strict(*reply, response); !ok)
        return std::unexpected(RpcStatus{grpc::StatusCode::INTERNAL, ok.error().message});
    return response;
}

template <class Response>
RpcResult<Response> unary(detail::Link& link, const char* path, const google::protobuf::Message& request,
                          std::chrono::milliseconds deadline) {
    auto call = detail::UnaryCall::start(link, path, request.SerializeAsString(), deadline);
    // wait() blocks the calling thread until the call has ended; only its reply is used here.
    return decoded<Response>(call->wait().reply);
}

}  // namespace

PendingCall::~PendingCall() {
    // A moved-from holder has no call and waits for nothing; the link is still held during the
    // wait, since members are destroyed only after this body.
    if (call_) call_->wait_ended();
}

Result<TrelvoServiceClient> TrelvoServiceClient::connect(Connector connector, CallDeadlines deadlines) {
    auto link = detail::Link::create(std::move(connector), deadlines);
    // A failed link setup and a failed first dial both come back as "transport error" with the
    // cause attached, so a client exists only after one dial has succeeded.
    if (!link) return fail("transport error", link.error());
    if (auto dialled = (*link)->dial(); !dialled) return fail("transport error", dialled.error());
    return TrelvoServiceClient(std::move(*link));
}

RpcResult<agent::v1::HealthCheckResponse> TrelvoServiceClient::health_check(
    agent::v1::HealthCheckRequest request) const {
    return unary<agent::v1::HealthCheckResponse>(*link_, health_check_path, request, link_->deadlines().health_check);
}

PendingCall TrelvoServiceClient::health_check_then(agent::v1::HealthCheckRequest request,
                                                   std::function<void(HealthAnswer)> then) const {
    auto call = detail::UnaryCall::start(
        *link_, health_check_path, request.SerializeAsString(), link_->deadlines().health_check,
        [then = std::move(then)](detail::UnaryCall::End end) {
            // Runs wherever the call ends; decoding happens there, so `then` sees the same strict
            // decode errors as health_check().
            then(HealthAnswer{decoded<agent::v1::HealthCheckResponse>(std::move(end.reply)), end.socket});
        });
    return PendingCall(link_, std::move(call));
}

RpcResult<agent::v1::AcceptNotificationResponse> TrelvoServiceClient::accept_notification(
    agent::v1::AcceptNotificationRequest request) const {
    // Made once: the agent may have acted on an attempt whose answer got lost.
    return unary<agent::v1::AcceptNotificationResponse>(*link_, accept_notification_path, request,
                                                        link_->deadlines().accept_notification);
}

RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> TrelvoServiceClient::watch_notifications(
    agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return ResponseStream<agent::v1::WatchNotificationsResponse>::open(link_, watch_notifications_path, request,
                                                                       std::move(context));
}

RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> TrelvoServiceClient::watch_commands(
    agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return ResponseStream<agent::v1::WatchCommandsResponse>::open(link_, watch_commands_path, request,
                                                                  std::move(context));
}

bool TrelvoServiceClient::socket_usable() const { return link_->current_usable(); }

void TrelvoServiceClient::run_at(std::chrono::steady_clock::time_point when, std::function<void()> work) const {
    // Set on the link's waiter; a later run_at replaces it rather than queueing a second task.
    link_->waiter().run_at(when, std::move(work));
}

void TrelvoServiceClient::cancel_run_at() const { link_->waiter().cancel_timer(); }

}  // namespace trelvo::connection
