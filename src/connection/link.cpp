#include "connection/link.hpp"

#include <grpcpp/create_channel_posix.h>
#include <grpcpp/support/channel_arguments.h>
#include <sys/stat.h>

#include <climits>

#include "platform/socket.hpp"

namespace trelvo::connection::detail {

namespace {

// The channel's endpoint is a placeholder: the socket is ours, the address
// only supplies the scheme and the HTTP/2 authority of every request.
constexpr const char* placeholder_target = "http://[::]:50051";
constexpr const char* placeholder_authority = "[::]:50051";
constexpr int max_receive_bytes = 4 * 1024 * 1024;

std::atomic<std::uint64_t> sockets_dialled{0};

}  // namespace

SocketChannel::SocketChannel(std::shared_ptr<grpc::Channel> channel, int fd, std::uint64_t serial)
    : channel_(std::move(channel)), stub_(channel_), fd_(fd), serial_(serial) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

bool SocketChannel::lost() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) return true;
    return platform::peer_hung_up(fd_);
}

void SocketChannel::deadline_passed(SteadyClock::time_point call_began) {
    if (heard_.load() < call_began.time_since_epoch().count()) unresponsive_ = true;
}

void SocketChannel::ended_with(const grpc::Status& status) {
    if (goaway(status)) draining_ = true;
}

Result<std::shared_ptr<Link>> Link::create(Connector connector, CallDeadlines deadlines) {
    auto waiter = CompletionThread::start();
    if (!waiter) return std::unexpected(waiter.error());
    return std::shared_ptr<Link>(new Link(std::move(*waiter), std::move(connector), deadlines));
}

Result<void> Link::dial() {
    std::lock_guard lock(mutex_);
    return dial_locked();
}

RpcResult<std::shared_ptr<SocketChannel>> Link::acquire() {
    std::lock_guard lock(mutex_);
    if (!current_ || !current_->usable()) {
        if (auto dialled = dial_locked(); !dialled)
            return std::unexpected(
                RpcStatus{grpc::StatusCode::UNKNOWN, "Service was not ready: " + dialled.error().message});
    }
    return current_;
}

bool Link::current_usable() {
    std::lock_guard lock(mutex_);
    return current_ && current_->usable();
}

Result<void> Link::dial_locked() {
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
    // Streams that still run over the socket being replaced keep it (and
    // its channel) alive until they end.
    current_ = std::make_shared<SocketChannel>(grpc::CreateCustomInsecureChannelFromFd(placeholder_target, *fd, args),
                                               *fd, ++sockets_dialled);
    return {};
}

}  // namespace trelvo::connection::detail
