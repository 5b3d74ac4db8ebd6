#include "connection/service_client.hpp"

#include <grpcpp/create_channel_posix.h>
#include <grpcpp/support/channel_arguments.h>

#include <mutex>
#include <utility>

namespace trelvo::connection {

using agent::v1::TrelvoService;

namespace {

// The channel's endpoint is a placeholder: the socket is ours, the address
// only supplies the scheme and the HTTP/2 authority of every request.
constexpr const char* placeholder_target = "http://[::]:50051";
constexpr const char* placeholder_authority = "[::]:50051";
constexpr int max_receive_bytes = 4 * 1024 * 1024;

}  // namespace

namespace detail {

class Link {
public:
    explicit Link(Connector connector) : connector_(std::move(connector)) {}

    struct Lease {
        std::shared_ptr<TrelvoService::Stub> stub;
        std::uint64_t generation = 0;
        bool fresh = false;  // dialled for this call
    };

    Result<void> dial() {
        std::lock_guard lock(mutex_);
        return dial_locked();
    }

    // The current connection, dialled again first when the last one broke.
    RpcResult<Lease> acquire() {
        std::lock_guard lock(mutex_);
        bool fresh = false;
        if (broken_) {
            if (auto dialled = dial_locked(); !dialled)
                return std::unexpected(
                    RpcStatus{grpc::StatusCode::UNKNOWN, "Service was not ready: " + dialled.error().message});
            fresh = true;
        }
        return Lease{stub_, generation_, fresh};
    }

    // A call on connection `generation` ended with `status`; an unavailable
    // transport means the socket is gone and the next call must dial.
    void report(std::uint64_t generation, const grpc::Status& status) {
        if (status.error_code() != grpc::StatusCode::UNAVAILABLE) return;
        std::lock_guard lock(mutex_);
        if (generation == generation_) broken_ = true;
    }

private:
    Result<void> dial_locked() {
        auto fd = connector_();
        if (!fd) return std::unexpected(fd.error());
        grpc::ChannelArguments args;
        args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, placeholder_authority);
        args.SetMaxReceiveMessageSize(max_receive_bytes);
        auto channel = grpc::CreateCustomInsecureChannelFromFd(placeholder_target, *fd, args);
        stub_ = std::shared_ptr<TrelvoService::Stub>(TrelvoService::NewStub(channel));
        ++generation_;
        broken_ = false;
        return {};
    }

    Connector connector_;
    std::mutex mutex_;
    std::shared_ptr<TrelvoService::Stub> stub_;
    std::uint64_t generation_ = 0;
    bool broken_ = true;
};

}  // namespace detail

namespace {

// One unary call. A connection that was already up before this call may have
// died unnoticed (the agent restarted while nothing was streaming); when
// `retry_stale` allows, such a call is made once more on a fresh dial.
template <class Response, class Call>
RpcResult<Response> unary(detail::Link& link, bool retry_stale, Call call) {
    for (;;) {
        auto lease = link.acquire();
        if (!lease) return std::unexpected(lease.error());
        grpc::ClientContext context;
        Response response;
        const grpc::Status status = call(*lease->stub, context, response);
        if (status.ok()) return response;
        link.report(lease->generation, status);
        const bool stale = status.error_code() == grpc::StatusCode::UNAVAILABLE && !lease->fresh;
        if (!(retry_stale && stale)) return std::unexpected(RpcStatus::from(status));
        retry_stale = false;
    }
}

}  // namespace

Result<TrelvoServiceClient> TrelvoServiceClient::connect(Connector connector) {
    auto link = std::make_shared<detail::Link>(std::move(connector));
    if (auto dialled = link->dial(); !dialled) return fail("transport error", dialled.error());
    return TrelvoServiceClient(std::move(link));
}

RpcResult<agent::v1::HealthCheckResponse> TrelvoServiceClient::health_check(
    agent::v1::HealthCheckRequest request) const {
    // A probe has no effect on the agent, so it is safe to repeat.
    return unary<agent::v1::HealthCheckResponse>(
        *link_, true, [&](TrelvoService::Stub& stub, grpc::ClientContext& context, auto& response) {
            return stub.HealthCheck(&context, request, &response);
        });
}

RpcResult<agent::v1::AcceptNotificationResponse> TrelvoServiceClient::accept_notification(
    agent::v1::AcceptNotificationRequest request) const {
    // Never repeated: the agent may have acted on the first attempt.
    return unary<agent::v1::AcceptNotificationResponse>(
        *link_, false, [&](TrelvoService::Stub& stub, grpc::ClientContext& context, auto& response) {
            return stub.AcceptNotification(&context, request, &response);
        });
}

namespace {

template <class Response, class Open>
RpcResult<ResponseStream<Response>> open_stream(const std::shared_ptr<detail::Link>& link,
                                                std::shared_ptr<grpc::ClientContext> context, Open open) {
    auto lease = link->acquire();
    if (!lease) return std::unexpected(lease.error());
    auto reader = open(*lease->stub, context.get());
    return ResponseStream<Response>(link, lease->generation, lease->stub, std::move(context), std::move(reader));
}

}  // namespace

RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> TrelvoServiceClient::watch_notifications(
    agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return open_stream<agent::v1::WatchNotificationsResponse>(
        link_, std::move(context),
        [&](TrelvoService::Stub& stub, grpc::ClientContext* c) { return stub.WatchNotifications(c, request); });
}

RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> TrelvoServiceClient::watch_commands(
    agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return open_stream<agent::v1::WatchCommandsResponse>(
        link_, std::move(context),
        [&](TrelvoService::Stub& stub, grpc::ClientContext* c) { return stub.WatchCommands(c, request); });
}

// --- ResponseStream ---

template <class T>
ResponseStream<T>::ResponseStream(std::shared_ptr<detail::Link> link, std::uint64_t generation,
                                  std::shared_ptr<TrelvoService::Stub> stub,
                                  std::shared_ptr<grpc::ClientContext> context,
                                  std::unique_ptr<grpc::ClientReader<T>> reader)
    : link_(std::move(link)),
      generation_(generation),
      stub_(std::move(stub)),
      context_(std::move(context)),
      reader_(std::move(reader)) {}

template <class T>
ResponseStream<T>::ResponseStream(ResponseStream&& other) noexcept
    : link_(std::move(other.link_)),
      generation_(other.generation_),
      stub_(std::move(other.stub_)),
      context_(std::move(other.context_)),
      reader_(std::move(other.reader_)),
      finished_(other.finished_) {}

template <class T>
ResponseStream<T>& ResponseStream<T>::operator=(ResponseStream&& other) noexcept {
    if (this != &other) {
        close();
        link_ = std::move(other.link_);
        generation_ = other.generation_;
        stub_ = std::move(other.stub_);
        context_ = std::move(other.context_);
        reader_ = std::move(other.reader_);
        finished_ = other.finished_;
    }
    return *this;
}

template <class T>
ResponseStream<T>::~ResponseStream() {
    close();
}

template <class T>
typename ResponseStream<T>::Item ResponseStream<T>::next() {
    if (finished_) return StreamEnd{};
    T message;
    if (reader_->Read(&message)) return message;
    const grpc::Status status = reader_->Finish();
    finished_ = true;
    link_->report(generation_, status);
    if (status.ok()) return StreamEnd{};
    return RpcStatus::from(status);
}

template <class T>
void ResponseStream<T>::close() {
    if (!reader_ || finished_) return;
    context_->TryCancel();
    T drained;
    while (reader_->Read(&drained)) {
    }
    reader_->Finish();
    finished_ = true;
}

template class ResponseStream<agent::v1::WatchNotificationsResponse>;
template class ResponseStream<agent::v1::WatchCommandsResponse>;

}  // namespace trelvo::connection
