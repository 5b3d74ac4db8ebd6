#pragma once
// The client of the agent's service. Copies are cheap and share one channel
// over one socket. The channel is built on a socket we dial ourselves (so the
// peer can be checked on every dial). Messages are taken as raw bytes and
// decoded strictly here, so a message that does not decode ends its call or
// stream with an error instead of stalling it.
//
// When the next call is due, the link dials again if the socket of the last
// connection is gone, or if that connection let a call run out its deadline
// (an agent that accepts and never answers). What the agent answers never
// decides it: a status it sends is its own business.

#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/async_stream.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"
#include "connection/completion_thread.hpp"
#include "connection/rpc_status.hpp"

namespace trelvo::connection {

// Gives a connected socket descriptor (owned by the caller) or the reason why not.
using Connector = std::function<Result<int>()>;

// How long a unary call waits for the agent's answer.
struct CallDeadlines {
    std::chrono::milliseconds health_check{3000};
    std::chrono::milliseconds accept_notification{30000};
};

namespace detail {
class Link;
class Connection;
}  // namespace detail

template <class T>
using RpcResult = std::expected<T, RpcStatus>;

struct StreamEnd {};

// One server stream. next() gives the next message, the end of the stream
// (the agent finished it) or the failed status; it never waits for an agent
// that keeps the stream open after a message that does not decode.
// Cancelling the stream's context (from any thread) makes a waiting next()
// return at once.
template <class T>
class ResponseStream {
public:
    using Item = std::variant<T, StreamEnd, RpcStatus>;

    ResponseStream(std::string method, std::shared_ptr<detail::Link> link,
                   std::shared_ptr<detail::Connection> connection, std::shared_ptr<grpc::ClientContext> context,
                   std::unique_ptr<grpc::ClientAsyncReader<grpc::ByteBuffer>> reader,
                   std::unique_ptr<Completion> step, bool started);
    ResponseStream(ResponseStream&&) noexcept;
    ResponseStream& operator=(ResponseStream&&) noexcept;
    ~ResponseStream();

    Item next();

    // Whether the stream still runs over the connection the link gives new
    // calls (false once the link has dialled again).
    std::function<bool()> on_current_connection() const;

private:
    void close();
    Item finish();

    std::string method_;
    std::shared_ptr<detail::Link> link_;
    std::shared_ptr<detail::Connection> connection_;
    std::shared_ptr<grpc::ClientContext> context_;
    std::unique_ptr<grpc::ClientAsyncReader<grpc::ByteBuffer>> reader_;
    std::unique_ptr<Completion> step_;
    bool started_ = false;
    bool finished_ = false;
};

class TrelvoServiceClient {
public:
    // Dials at once through `connector`. The error's message is the
    // transport's ("transport error"), its cause the connector's error.
    static Result<TrelvoServiceClient> connect(Connector connector, CallDeadlines deadlines = {});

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
