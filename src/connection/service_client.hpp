#pragma once
// The client of the agent's service. Copies are cheap and share one channel
// over one socket. The channel is built on a socket we dial ourselves (so the
// peer can be checked on every dial); when a call finds the connection gone
// it is marked broken and the next call dials again through the connector.

#include <grpcpp/client_context.h>
#include <grpcpp/support/sync_stream.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <variant>

#include "agent/v1/agent.grpc.pb.h"
#include "connection/rpc_status.hpp"
#include "lib/error.hpp"

namespace trelvo::connection {

// Gives a connected socket descriptor (owned by the caller) or the reason why not.
using Connector = std::function<Result<int>()>;

namespace detail {
class Link;
}

template <class T>
using RpcResult = std::expected<T, RpcStatus>;

struct StreamEnd {};

// One server stream. next() gives the next message, the end of the stream
// (the agent finished it) or the failed status. Cancelling the stream's
// context (from any thread) makes a waiting next() return at once.
template <class T>
class ResponseStream {
public:
    using Item = std::variant<T, StreamEnd, RpcStatus>;

    ResponseStream(std::shared_ptr<detail::Link> link, std::uint64_t generation,
                   std::shared_ptr<agent::v1::TrelvoService::Stub> stub, std::shared_ptr<grpc::ClientContext> context,
                   std::unique_ptr<grpc::ClientReader<T>> reader);
    ResponseStream(ResponseStream&&) noexcept;
    ResponseStream& operator=(ResponseStream&&) noexcept;
    ~ResponseStream();

    Item next();

private:
    void close();

    std::shared_ptr<detail::Link> link_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<agent::v1::TrelvoService::Stub> stub_;
    std::shared_ptr<grpc::ClientContext> context_;
    std::unique_ptr<grpc::ClientReader<T>> reader_;
    bool finished_ = false;
};

class TrelvoServiceClient {
public:
    // Dials at once through `connector`. The error's message is the
    // transport's ("transport error"), its cause the connector's error.
    static Result<TrelvoServiceClient> connect(Connector connector);

    RpcResult<agent::v1::HealthCheckResponse> health_check(agent::v1::HealthCheckRequest request) const;
    RpcResult<agent::v1::AcceptNotificationResponse> accept_notification(
        agent::v1::AcceptNotificationRequest request) const;
    // `context` belongs to the caller, who may cancel the stream through it.
    RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> watch_notifications(
        agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const;
    RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> watch_commands(
        agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const;

private:
    explicit TrelvoServiceClient(std::shared_ptr<detail::Link> link) : link_(std::move(link)) {}
    std::shared_ptr<detail::Link> link_;
};

}  // namespace trelvo::connection
