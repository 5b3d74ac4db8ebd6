#pragma once
// The client of the agent's service. Copies are cheap and share one link:
// one socket at a time, dialled by us (so the peer can be checked on every
// dial) and dialled again when the next call finds it unusable (link.hpp).
// Messages are taken as raw bytes and decoded strictly here, so a message
// that does not decode ends its call or stream with an error instead of
// stalling it.

#include <grpcpp/client_context.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"
#include "connection/link.hpp"
#include "connection/response_stream.hpp"
#include "connection/rpc_status.hpp"
#include "connection/unary_call.hpp"

namespace trelvo::connection {

// A call whose end goes to a callback rather than to a waiting thread. Its
// holder keeps the link alive until the call has ended.
class PendingCall {
public:
    PendingCall(std::shared_ptr<detail::Link> link, std::shared_ptr<detail::UnaryCall> call)
        : link_(std::move(link)), call_(std::move(call)) {}
    PendingCall(PendingCall&&) noexcept = default;
    PendingCall& operator=(PendingCall&&) noexcept = default;
    // Waits for the end; a call still under way is given up at its deadline.
    ~PendingCall();

    std::chrono::steady_clock::time_point deadline() const { return call_->deadline(); }
    // Gives the call up once its deadline has passed; whether it did.
    bool expire() { return call_->expire(); }
    // Whether the call has ended and its callback has run, without waiting.
    bool ended() const { return call_->ended(); }

private:
    std::shared_ptr<detail::Link> link_;  // declared first: goes after the call
    std::shared_ptr<detail::UnaryCall> call_;
};

class TrelvoServiceClient {
public:
    // Dials at once through `connector`. The error's message is the
    // transport's ("transport error"), its cause the connector's error.
    static Result<TrelvoServiceClient> connect(Connector connector, CallDeadlines deadlines = {});

    RpcResult<agent::v1::HealthCheckResponse> health_check(agent::v1::HealthCheckRequest request) const;

    // A probe whose answer goes to `then` on the link's completion thread (on
    // this one when no socket can be had), with the socket it came over.
    struct HealthAnswer {
        RpcResult<agent::v1::HealthCheckResponse> response;
        std::uint64_t socket = 0;  // 0: none could be had
    };
    PendingCall health_check_then(agent::v1::HealthCheckRequest request,
                                  std::function<void(HealthAnswer)> then) const;

    RpcResult<agent::v1::AcceptNotificationResponse> accept_notification(
        agent::v1::AcceptNotificationRequest request) const;
    // `context` belongs to the caller, who may cancel the stream through it,
    // also while it is being opened. A stream the agent does not take within
    // its deadline fails with DeadlineExceeded.
    RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> watch_notifications(
        agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const;
    RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> watch_commands(
        agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const;

    // Whether the socket the next call would take can still be used (false
    // also when there is none yet). Dials nothing.
    bool socket_usable() const;

    // Runs `work` on the link's completion thread at `when`, in place of what
    // was set before: work due at a time that wakes no other thread.
    void run_at(std::chrono::steady_clock::time_point when, std::function<void()> work) const;
    // Drops what run_at() set; waits for it if it is under way elsewhere.
    void cancel_run_at() const;

private:
    explicit TrelvoServiceClient(std::shared_ptr<detail::Link> link) : link_(std::move(link)) {}
    std::shared_ptr<detail::Link> link_;
};

}  // namespace trelvo::connection
