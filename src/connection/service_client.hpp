#pragma once
// The client of the agent's service. Copies are cheap and share one channel
// over one socket. The channel is built on a socket we dial ourselves (so the
// peer can be checked on every dial). Messages are taken as raw bytes and
// decoded strictly here, so a message that does not decode ends its call or
// stream with an error instead of stalling it.
//
// When the next call is due, the link dials again if the socket of the last
// connection is gone, if the agent said it is closing that connection
// (GOAWAY: calls already on it run to their end), or if a call there ran out
// its deadline without a word from the agent meanwhile (an agent that accepts
// and never answers; a slow answer on a connection that still delivers is not
// that). A status the agent sends never decides it: that is its own business.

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

// How long a call waits for the agent: a unary call for its answer, a
// stream for the agent to take it.
struct CallDeadlines {
    std::chrono::milliseconds health_check{3000};
    std::chrono::milliseconds accept_notification{30000};
    std::chrono::milliseconds stream_start{3000};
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

    // Whether the agent behind the stream still counts as answering (false
    // once a call on its connection ran out its deadline in silence).
    std::function<bool()> peer_answers() const;
    // Whether new calls could still go over the stream's connection.
    bool connection_usable() const;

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
    // `context` belongs to the caller, who may cancel the stream through it,
    // also while it is being opened. A stream the agent does not take within
    // its deadline fails with DeadlineExceeded.
    RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> watch_notifications(
        agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const;
    RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> watch_commands(
        agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const;

    // Whether the connection the next call would take can still be used
    // (false also when there is none yet). Dials nothing.
    bool connection_usable() const;

private:
    explicit TrelvoServiceClient(std::shared_ptr<detail::Link> link) : link_(std::move(link)) {}
    std::shared_ptr<detail::Link> link_;
};

}  // namespace trelvo::connection
