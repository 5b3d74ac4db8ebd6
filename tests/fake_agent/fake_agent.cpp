/*
 * Runs a gRPC server on a Unix socket that answers the agent's four methods with raw encoded
 * messages, every behaviour read from a shared State that the FakeAgent setters change under its
 * mutex. start opens the listener, builds the server and starts a thread that hands each accepted
 * connection to gRPC, keeping a duplicate descriptor so a kill can cut it. Stream calls register a
 * Mailbox in an open list and drain it whenever the condition variable is signalled, while unary
 * calls count themselves and answer from State. stop and kill end a run through shut_down, which
 * clears the server so start can build a new one.
 */
#include "fake_agent.hpp"

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>
#include <grpcpp/server_posix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/impl/service_type.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/method_handler.h>

#include "connection/byte_buffer.hpp"

#include "fake_agent_state.hpp"

namespace trelvo::testing {

using namespace std::chrono_literals;
namespace v1 = agent::v1;
using connection::buffer_of;
using connection::bytes_of;

namespace {

using State = FakeAgent::State;

// Serves one stream: its initial messages, then whatever the test pushes,
// until the test ends it, the agent stops or the client goes away.
// `written`, when given, collects every message the transport took.
grpc::Status serve_stream(State& s, grpc::ServerContext* context, grpc::ServerWriter<grpc::ByteBuffer>* writer,
                          Mailboxes& open, const std::vector<std::string>& initial,
                          std::vector<std::string>* written) {
    // The box is shared so the open list and this call both hold it; initial messages are queued
    // before it is published, so anything the test pushes afterwards lands behind them.
    auto box = std::make_shared<Mailbox>();
    {
        std::lock_guard lock(s.mutex);
        box->pending.assign(initial.begin(), initial.end());
        open.push_back(box);
    }
    // Every exit removes the box under the lock, so the test stops queueing into a stream that has
    // ended.
    auto leave = [&](grpc::Status status) {
        std::lock_guard lock(s.mutex);
        std::erase(open, box);
        return status;
    };
    // Headers go out at once, even when nothing is pending yet.
    writer->SendInitialMetadata();
    for (;;) {
        std::deque<std::string> out;
        std::optional<grpc::Status> finish;
        bool stopping = false;
        {
            std::unique_lock lock(s.mutex);
            // The wait is cut short by the test; the timeout only notices a
            // client that went away.
            s.changed.wait_for(lock, 20ms, [&] { return !box->pending.empty() || box->finish || s.stopping; });
            // All pending messages are taken in one swap under the lock; the writes below happen
            // outside it, so a slow client never blocks the test or other streams.
            out.swap(box->pending);
            finish = box->finish;
            stopping = s.stopping;
        }
        // On a failed write the remaining messages of this batch are dropped; a message is
        // recorded in `written` only after the transport took it.
        for (auto& message : out) {
            if (!writer->Write(buffer_of(message))) return leave(grpc::Status(grpc::StatusCode::CANCELLED, "client gone"));
            if (written) {
                std::lock_guard lock(s.mutex);
                written->push_back(message);
            }
        }
        // The finish and shutdown checks come after the writes, so messages queued before them
        // still reach the client first.
        if (finish) return leave(*finish);
        if (stopping) return leave(grpc::Status(grpc::StatusCode::UNAVAILABLE, "agent shutting down"));
        if (context->IsCancelled()) return leave(grpc::Status(grpc::StatusCode::CANCELLED, "client cancelled"));
    }
}

// The agent's service at the level of encoded messages, so a test can send
// bytes that no well-behaved encoder would write.
class Service final : public grpc::Service {
public:
    explicit Service(std::shared_ptr<State> state) : s_(std::move(state)) {
        add_unary("/agent.v1.TrelvoService/HealthCheck", &Service::health_check);
        add_unary("/agent.v1.TrelvoService/AcceptNotification", &Service::accept_notification);
        add_stream("/agent.v1.TrelvoService/WatchNotifications", &Service::watch_notifications);
        add_stream("/agent.v1.TrelvoService/WatchCommands", &Service::watch_commands);
    }

private:
    using Unary = grpc::Status (Service::*)(grpc::ServerContext*, const grpc::ByteBuffer*, grpc::ByteBuffer*);
    using Stream = grpc::Status (Service::*)(grpc::ServerContext*, grpc::ServerWriter<grpc::ByteBuffer>*);

    void add_unary(const char* path, Unary method) {
        // The lambda calls the chosen member through its pointer with `this` as the instance, so
        // one helper registers any unary method.
        AddMethod(new grpc::internal::RpcServiceMethod(
            path, grpc::internal::RpcMethod::NORMAL_RPC,
            new grpc::internal::RpcMethodHandler<Service, grpc::ByteBuffer, grpc::ByteBuffer>(
                [method](Service* self, grpc::ServerContext* context, const grpc::ByteBuffer* request,
                         grpc::ByteBuffer* response) { return (self->*method)(context, request, response); },
                this)));
    }

    void add_stream(const char* path, Stream method) {
        // Streaming methods ignore the request bytes; only the context and writer are passed on.
        AddMethod(new grpc::internal::RpcServiceMethod(
            path, grpc::internal::RpcMethod::SERVER_STREAMING,
            new grpc::internal::ServerStreamingHandler<Service, grpc::ByteBuffer, grpc::ByteBuffer>(
                [method](Service* self, grpc::ServerContext* context, const grpc::ByteBuffer*,
                         grpc::ServerWriter<grpc::ByteBuffer>* writer) { return (self->*method)(context, writer); },
                this)));
    }

    // A hung agent answers nothing until it stops or the caller gives up.
    void hang_if_told(grpc::ServerContext* context) {
        // IsCancelled signals nothing, so the wait polls every 20 ms; hang(false) and shut_down
        // notify to end it sooner.
        std::unique_lock lock(s_->mutex);
        while (s_->hang && !s_->stopping && !context->IsCancelled()) s_->changed.wait_for(lock, 20ms);
    }

    grpc::Status health_check(grpc::ServerContext* context, const grpc::ByteBuffer*, grpc::ByteBuffer* response) {
        // The call is counted only once any hang is over.
        hang_if_told(context);
        std::lock_guard lock(s_->mutex);
        ++s_->calls;
        // A set failure wins over the stored health until set_health clears it.
        if (s_->health_failure) return *s_->health_failure;
        *response = buffer_of(encoded(s_->health));
        return grpc::Status::OK;
    }

    grpc::Status accept_notification(grpc::ServerContext* context, const grpc::ByteBuffer* request,
                                     grpc::ByteBuffer* response) {
        hang_if_told(context);
        v1::AcceptNotificationRequest accept;
        // An undecodable request returns before it is counted or recorded.
        if (!accept.ParseFromString(bytes_of(*request)))
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "undecodable request");
        std::chrono::milliseconds delay{0};
        grpc::Status status;
        {
            std::lock_guard lock(s_->mutex);
            ++s_->calls;
            s_->accepts.push_back(std::move(accept));
            delay = s_->accept_delay;
            status = s_->accept_status;
        }
        // The accept is recorded before the delay and the sleep is outside the lock, so the test
        // sees it at once and other calls go on meanwhile.
        std::this_thread::sleep_for(delay);
        *response = buffer_of("");
        return status;
    }

    grpc::Status watch_notifications(grpc::ServerContext* context, grpc::ServerWriter<grpc::ByteBuffer>* writer) {
        std::vector<std::string> initial;
        {
            std::lock_guard lock(s_->mutex);
            ++s_->calls;
            // A refused stream still counts as opened and as a call.
            ++s_->notification_streams_opened;
            if (s_->stream_refusal) return *s_->stream_refusal;
            // The initial messages are copied under the lock, so a later set_initial_notifications
            // changes only streams opened after it.
            initial = s_->initial_notifications;
        }
        // The written list lives in State; serve_stream takes the mutex before appending to it.
        return serve_stream(*s_, context, writer, s_->notification_streams, initial, &s_->notifications_written);
    }

    grpc::Status watch_commands(grpc::ServerContext* context, grpc::ServerWriter<grpc::ByteBuffer>* writer) {
        std::vector<std::string> initial;
        {
            std::lock_guard lock(s_->mutex);
            ++s_->calls;
            if (s_->stream_refusal) return *s_->stream_refusal;
            initial = s_->initial_commands;
        }
        return serve_stream(*s_, context, writer, s_->command_streams, initial, nullptr);
    }

    std::shared_ptr<State> s_;
};

Result<int> listen_on(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed, so requiring size below sun_path's length keeps a terminating zero
    // byte.
    if (path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.data(), path.size());
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("cannot listen on " + path + ": " + std::strerror(err));
    }
    // The caller owns the returned descriptor.
    return fd;
}

// Drops the duplicates of connections the client has already closed, so a
// long-running agent does not collect one descriptor per past connection.
void forget_closed(std::vector<int>& fds) {
    std::erase_if(fds, [](int fd) {
        // A zero timeout means the check never waits; a descriptor is closed only when the peer
        // hung up or an error is flagged.
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) != 1 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return false;
        ::close(fd);
        return true;
    });
}

void accept_loop(State* s, int listener) {
    for (;;) {
        // accept4 fails once shut_down has shut the listener, which ends this thread.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // the listener was shut down
        }
        std::lock_guard lock(s->mutex);
        ++s->connections;
        forget_closed(s->connection_fds);
        // gRPC takes the original descriptor; the duplicate stays here so shut_down can cut the
        // connection.
        s->connection_fds.push_back(::dup(fd));
        grpc::AddInsecureChannelFromFd(s->server.get(), fd);
    }
}

// Ends the current run; `cut` closes every connection first, as a crash would.
void shut_down(State& s, bool cut) {
    {
        std::lock_guard lock(s.mutex);
        // Clearing running first makes a second stop or kill return here.
        if (!s.running) return;
        s.running = false;
    }
    ::shutdown(s.listener, SHUT_RDWR);
    s.acceptor.join();
    ::close(s.listener);
    s.listener = -1;
    std::vector<int> fds;
    {
        std::lock_guard lock(s.mutex);
        fds.swap(s.connection_fds);
    }
    // Cutting both directions before the server shuts down makes clients see a broken connection
    // instead of an orderly end.
    if (cut)
        for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard lock(s.mutex);
        // stopping wakes every stream and hung call so their handlers return and Wait can finish;
        // the deadline is 0 ms for a kill and 200 ms otherwise.
        s.stopping = true;
        s.changed.notify_all();
    }
    s.server->Shutdown(std::chrono::system_clock::now() + (cut ? 0ms : 200ms));
    s.server->Wait();
    // The duplicates are closed only after the server has finished with the connections.
    for (int fd : fds) ::close(fd);
    s.server.reset();
    s.service.reset();
    std::lock_guard lock(s.mutex);
    // stopping is cleared so streams of a later run do not end at once.
    s.stopping = false;
}

}  // namespace

FakeAgent::FakeAgent(std::string socket_path) : path_(std::move(socket_path)), state_(std::make_shared<State>()) {
    // A new agent reports itself healthy until told otherwise.
    state_->health.set_version("1.0.0-fake");
    state_->health.set_healthy(true);
}

FakeAgent::~FakeAgent() { stop(); }

Result<void> FakeAgent::start(Options options) {
    auto& s = *state_;
    // Starting a running agent succeeds without change, and the new options are ignored.
    if (running()) return {};
    auto listener = listen_on(path_);
    if (!listener) return std::unexpected(listener.error());
    s.service = std::make_unique<Service>(state_);
    grpc::ServerBuilder builder;
    builder.RegisterService(s.service.get());
    // The connection age is passed to gRPC as a whole number of milliseconds.
    if (options.max_connection_age)
        builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_AGE_MS, static_cast<int>(options.max_connection_age->count()));
    s.server = builder.BuildAndStart();
    if (!s.server) {
        ::close(*listener);
        return fail("the gRPC server did not start");
    }
    // The listener is stored and running set before the accept thread starts, so shut_down finds
    // both.
    s.listener = *listener;
    {
        std::lock_guard lock(s.mutex);
        s.running = true;
    }
    s.acceptor = std::thread(accept_loop, &s, s.listener);
    return {};
}

void FakeAgent::stop() {
    const bool was_running = running();
    shut_down(*state_, false);
    // The socket file is removed only when this call ended a run; kill leaves it in place.
    if (was_running) ::unlink(path_.c_str());
}

void FakeAgent::kill() { shut_down(*state_, true); }

bool FakeAgent::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void FakeAgent::set_health(v1::HealthCheckResponse health) {
    std::lock_guard lock(state_->mutex);
    state_->health = std::move(health);
    // New health also clears any failure set by fail_health.
    state_->health_failure.reset();
}

void FakeAgent::fail_health(grpc::Status status) {
    std::lock_guard lock(state_->mutex);
    state_->health_failure = std::move(status);
}

void FakeAgent::set_accept_status(grpc::Status status) {
    std::lock_guard lock(state_->mutex);
    state_->accept_status = std::move(status);
}

void FakeAgent::delay_accepts(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->accept_delay = delay;
}

void FakeAgent::refuse_streams(std::optional<grpc::Status> status) {
    std::lock_guard lock(state_->mutex);
    state_->stream_refusal = std::move(status);
}

void FakeAgent::set_initial_notifications(std::vector<v1::WatchNotificationsResponse> batches) {
    std::lock_guard lock(state_->mutex);
    // Batches are encoded once here and the same bytes go to every new stream.
    state_->initial_notifications = encoded_all(batches);
}

void FakeAgent::set_initial_commands(std::vector<v1::WatchCommandsResponse> commands) {
    std::lock_guard lock(state_->mutex);
    state_->initial_commands = encoded_all(commands);
}

void FakeAgent::hang(bool hung) {
    std::lock_guard lock(state_->mutex);
    state_->hang = hung;
    // The notify releases calls waiting in hang_if_told when the hang is lifted.
    state_->changed.notify_all();
}

}  // namespace trelvo::testing
