#include "connection/service_client.hpp"

#include <grpcpp/create_channel_posix.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/impl/rpc_method.h>
#include <grpcpp/support/async_unary_call.h>
#include <grpcpp/support/channel_arguments.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "connection/byte_buffer.hpp"
#include "connection/wire_decode.hpp"

namespace trelvo::connection {

namespace {

// The channel's endpoint is a placeholder: the socket is ours, the address
// only supplies the scheme and the HTTP/2 authority of every request.
constexpr const char* placeholder_target = "http://[::]:50051";
constexpr const char* placeholder_authority = "[::]:50051";
constexpr int max_receive_bytes = 4 * 1024 * 1024;

constexpr const char* health_check_path = "/agent.v1.TrelvoService/HealthCheck";
constexpr const char* accept_notification_path = "/agent.v1.TrelvoService/AcceptNotification";
constexpr const char* watch_notifications_path = "/agent.v1.TrelvoService/WatchNotifications";
constexpr const char* watch_commands_path = "/agent.v1.TrelvoService/WatchCommands";

// The method's name for messages: its last path segment.
std::string_view method_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// The transport's own status for a call on a connection whose peer sent
// GOAWAY: the call was refused before the agent saw it, or the connection
// went away under it.
bool goaway(const grpc::Status& status) {
    return status.error_code() == grpc::StatusCode::UNAVAILABLE && status.error_message() == "GOAWAY received";
}

using SteadyClock = std::chrono::steady_clock;

}  // namespace

namespace detail {

// One dialled socket and the channel over it. The socket belongs to gRPC;
// it is only looked at, by number and identity, to see whether it is gone.
class Connection {
public:
    Connection(std::shared_ptr<grpc::Channel> channel, int fd) : channel_(std::move(channel)), fd_(fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            device_ = st.st_dev;
            inode_ = st.st_ino;
        }
    }

    grpc::Channel* channel() const { return channel_.get(); }

    // The peer hung up, the socket failed, or gRPC has let go of it.
    bool lost() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) return true;
        pollfd p{fd_, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) < 0) return true;
        return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // When the agent last said something here: a message on a stream, an
    // answer to a call.
    Completion::Heard* heard() { return &heard_; }
    void heard_now() { heard_.store(SteadyClock::now().time_since_epoch().count()); }

    // A call here ran out its deadline. Only an agent that said nothing at
    // all meanwhile is given up on: one whose streams still deliver is slow
    // (a loaded machine), and its streams are worth keeping.
    void deadline_passed(SteadyClock::time_point call_began) {
        if (heard_.load() < call_began.time_since_epoch().count()) unresponsive_ = true;
    }
    bool unresponsive() const { return unresponsive_; }

    // The agent is closing the connection (GOAWAY): what runs on it may end
    // as it will, new calls go to a new one.
    void mark_draining() { draining_ = true; }

    bool usable() const { return !unresponsive_ && !draining_ && !lost(); }

    // Notes what a call's final status says of the connection.
    void ended_with(const grpc::Status& status) {
        if (goaway(status)) mark_draining();
    }

private:
    std::shared_ptr<grpc::Channel> channel_;
    int fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Completion::Heard heard_{SteadyClock::now().time_since_epoch().count()};
    std::atomic<bool> unresponsive_ = false;
    std::atomic<bool> draining_ = false;
};

class Link {
public:
    Link(Connector connector, CallDeadlines deadlines) : connector_(std::move(connector)), deadlines_(deadlines) {}

    Result<void> dial() {
        std::lock_guard lock(mutex_);
        return dial_locked();
    }

    // The current connection, dialled again first when it cannot be used.
    RpcResult<std::shared_ptr<Connection>> acquire() {
        std::lock_guard lock(mutex_);
        if (!current_ || !current_->usable()) {
            if (auto dialled = dial_locked(); !dialled)
                return std::unexpected(
                    RpcStatus{grpc::StatusCode::UNKNOWN, "Service was not ready: " + dialled.error().message});
        }
        return current_;
    }

    bool current_usable() {
        std::lock_guard lock(mutex_);
        return current_ && current_->usable();
    }

    const CallDeadlines& deadlines() const { return deadlines_; }
    grpc::CompletionQueue* queue() { return waiter_.queue(); }

private:
    Result<void> dial_locked() {
        auto fd = connector_();
        if (!fd) return std::unexpected(fd.error());
        grpc::ChannelArguments args;
        args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, placeholder_authority);
        args.SetMaxReceiveMessageSize(max_receive_bytes);
        // The link is local and carries little; probing its bandwidth only
        // wakes the transport's timers after every reply.
        args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        // Keep-alive pings are off for a client anyway, but only this value
        // spares the transport re-arming a timer weeks away on every read,
        // which keeps its timer thread waking each second.
        args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, INT_MAX);
        // Streams that still run over the connection being replaced keep it
        // (and its channel) alive until they end.
        current_ = std::make_shared<Connection>(
            grpc::CreateCustomInsecureChannelFromFd(placeholder_target, *fd, args), *fd);
        return {};
    }

    // First, so it goes last: every call on its queue has ended by then.
    CompletionThread waiter_;
    Connector connector_;
    CallDeadlines deadlines_;
    std::mutex mutex_;
    std::shared_ptr<Connection> current_;
};

}  // namespace detail

namespace {

template <class Response, class Request>
RpcResult<Response> unary_once(detail::Link& link, const char* path, const Request& request,
                               std::chrono::milliseconds deadline) {
    auto connection = link.acquire();
    if (!connection) return std::unexpected(connection.error());
    // The deadline is kept here rather than given to gRPC: a gRPC deadline
    // arms a transport timer for every probe, which wakes its timer thread
    // several times a second on an idle link.
    grpc::ClientContext context;
    const auto began = SteadyClock::now();
    grpc::ByteBuffer reply;
    grpc::Status status;
    const grpc::internal::RpcMethod method(path, grpc::internal::RpcMethod::NORMAL_RPC);
    std::unique_ptr<grpc::ClientAsyncResponseReader<grpc::ByteBuffer>> call(
        grpc::internal::ClientAsyncResponseReaderHelper::Create<grpc::ByteBuffer>((*connection)->channel(),
                                                                                link.queue(), method, &context,
                                                                                request));
    call->StartCall();
    Completion finished;
    call->Finish(&reply, &status, finished.tag());
    const bool in_time = finished.wait_until(began + deadline).has_value();
    if (in_time) {
        (*connection)->heard_now();
    } else {
        context.TryCancel();
        finished.wait();
    }
    // An answer that came as the call was being cancelled still counts.
    if (!in_time && !status.ok()) {
        (*connection)->deadline_passed(began);
        return std::unexpected(RpcStatus{grpc::StatusCode::DEADLINE_EXCEEDED,
                                         fmt::format("the agent did not answer {} within {} ms", method_name(path),
                                                     deadline.count())});
    }
    (*connection)->ended_with(status);
    if (!status.ok()) return std::unexpected(RpcStatus::from(status));
    Response response;
    if (auto decoded = decode_strict(bytes_of(reply), response); !decoded)
        return std::unexpected(RpcStatus{grpc::StatusCode::INTERNAL, decoded.error().message});
    return response;
}

// A call refused because the agent is closing its connection (it ages
// connections out, say) goes once more over a new one, so the caller does
// not see the hand-over.
template <class Response, class Request>
RpcResult<Response> unary(detail::Link& link, const char* path, const Request& request,
                          std::chrono::milliseconds deadline) {
    auto result = unary_once<Response>(link, path, request, deadline);
    if (result || !goaway(grpc::Status(result.error().code, result.error().message))) return result;
    return unary_once<Response>(link, path, request, deadline);
}

template <class Response, class Request>
RpcResult<ResponseStream<Response>> open_stream(const std::shared_ptr<detail::Link>& link, const char* path,
                                                const Request& request, std::shared_ptr<grpc::ClientContext> context) {
    auto connection = link->acquire();
    if (!connection) return std::unexpected(connection.error());
    const grpc::internal::RpcMethod method(path, grpc::internal::RpcMethod::SERVER_STREAMING);
    const auto began = SteadyClock::now();
    const auto deadline = link->deadlines().stream_start;
    auto step = std::make_unique<Completion>();
    std::unique_ptr<grpc::ClientAsyncReader<grpc::ByteBuffer>> reader(
        grpc::internal::ClientAsyncReaderFactory<grpc::ByteBuffer>::Create(
            (*connection)->channel(), link->queue(), method, context.get(), request, true, step->tag()));
    // A peer that never takes the stream (no room in its flow-control window,
    // no stream slot free) would hold the start for good.
    auto started = step->wait_until(began + deadline);
    if (!started) {
        context->TryCancel();
        step->wait();
        (*connection)->deadline_passed(began);
        // Made only to finish the call, which its destructor does.
        ResponseStream<Response> unopened(std::string(method_name(path)), link, *connection, context,
                                          std::move(reader), std::move(step), false);
        return std::unexpected(RpcStatus{grpc::StatusCode::DEADLINE_EXCEEDED,
                                         fmt::format("the agent did not take {} within {} ms", method_name(path),
                                                     deadline.count())});
    }
    // A start that fails leaves only the call's status to be fetched.
    return ResponseStream<Response>(std::string(method_name(path)), link, std::move(*connection), std::move(context),
                                    std::move(reader), std::move(step), *started);
}

}  // namespace

Result<TrelvoServiceClient> TrelvoServiceClient::connect(Connector connector, CallDeadlines deadlines) {
    auto link = std::make_shared<detail::Link>(std::move(connector), deadlines);
    if (auto dialled = link->dial(); !dialled) return fail("transport error", dialled.error());
    return TrelvoServiceClient(std::move(link));
}

RpcResult<agent::v1::HealthCheckResponse> TrelvoServiceClient::health_check(
    agent::v1::HealthCheckRequest request) const {
    return unary<agent::v1::HealthCheckResponse>(*link_, health_check_path, request, link_->deadlines().health_check);
}

RpcResult<agent::v1::AcceptNotificationResponse> TrelvoServiceClient::accept_notification(
    agent::v1::AcceptNotificationRequest request) const {
    // Made once: the agent may have acted on an attempt whose answer got lost.
    return unary<agent::v1::AcceptNotificationResponse>(*link_, accept_notification_path, request,
                                                        link_->deadlines().accept_notification);
}

RpcResult<ResponseStream<agent::v1::WatchNotificationsResponse>> TrelvoServiceClient::watch_notifications(
    agent::v1::WatchNotificationsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return open_stream<agent::v1::WatchNotificationsResponse>(link_, watch_notifications_path, request,
                                                              std::move(context));
}

RpcResult<ResponseStream<agent::v1::WatchCommandsResponse>> TrelvoServiceClient::watch_commands(
    agent::v1::WatchCommandsRequest request, std::shared_ptr<grpc::ClientContext> context) const {
    return open_stream<agent::v1::WatchCommandsResponse>(link_, watch_commands_path, request, std::move(context));
}

bool TrelvoServiceClient::connection_usable() const { return link_->current_usable(); }

// --- ResponseStream ---

template <class T>
ResponseStream<T>::ResponseStream(std::string method, std::shared_ptr<detail::Link> link,
                                  std::shared_ptr<detail::Connection> connection,
                                  std::shared_ptr<grpc::ClientContext> context,
                                  std::unique_ptr<grpc::ClientAsyncReader<grpc::ByteBuffer>> reader,
                                  std::unique_ptr<Completion> step, bool started)
    : method_(std::move(method)),
      link_(std::move(link)),
      connection_(std::move(connection)),
      context_(std::move(context)),
      reader_(std::move(reader)),
      step_(std::move(step)),
      started_(started) {}

template <class T>
ResponseStream<T>::ResponseStream(ResponseStream&& other) noexcept
    : method_(std::move(other.method_)),
      link_(std::move(other.link_)),
      connection_(std::move(other.connection_)),
      context_(std::move(other.context_)),
      reader_(std::move(other.reader_)),
      step_(std::move(other.step_)),
      started_(other.started_),
      finished_(other.finished_) {}

template <class T>
ResponseStream<T>& ResponseStream<T>::operator=(ResponseStream&& other) noexcept {
    if (this != &other) {
        close();
        method_ = std::move(other.method_);
        link_ = std::move(other.link_);
        connection_ = std::move(other.connection_);
        context_ = std::move(other.context_);
        reader_ = std::move(other.reader_);
        step_ = std::move(other.step_);
        started_ = other.started_;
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
    if (!started_) return finish();
    grpc::ByteBuffer buffer;
    // Only a message counts as word from the agent: the completion thread
    // notes it the moment it comes, however late this thread wakes.
    step_->hear_from(connection_->heard());
    reader_->Read(&buffer, step_->tag());
    const bool read = step_->wait();
    step_->hear_from(nullptr);
    if (!read) return finish();
    T message;
    if (auto decoded = decode_strict(bytes_of(buffer), message)) return message;
    else {
        // The agent may keep the stream open: cancel before Finish, which
        // would otherwise wait for it.
        close();
        return RpcStatus{grpc::StatusCode::INTERNAL, fmt::format("{}: {}", method_, decoded.error().message)};
    }
}

template <class T>
typename ResponseStream<T>::Item ResponseStream<T>::finish() {
    grpc::Status status;
    reader_->Finish(&status, step_->tag());
    step_->wait();
    finished_ = true;
    connection_->ended_with(status);
    if (status.ok()) return StreamEnd{};
    return RpcStatus::from(status);
}

template <class T>
std::function<bool()> ResponseStream<T>::peer_answers() const {
    return [connection = connection_] { return !connection->unresponsive(); };
}

template <class T>
bool ResponseStream<T>::connection_usable() const {
    return connection_->usable();
}

template <class T>
void ResponseStream<T>::close() {
    if (!reader_ || finished_) return;
    context_->TryCancel();
    if (started_) {
        grpc::ByteBuffer drained;
        do reader_->Read(&drained, step_->tag());
        while (step_->wait());
    }
    finish();
}

template class ResponseStream<agent::v1::WatchNotificationsResponse>;
template class ResponseStream<agent::v1::WatchCommandsResponse>;

}  // namespace trelvo::connection
