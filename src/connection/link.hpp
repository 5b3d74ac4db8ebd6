#pragma once
// The service client's way to the agent: the socket it dialled last with the
// gRPC channel over it, dialled again when the next call finds it unusable,
// and the one thread that waits for the calls made over it.
//
// A socket is unusable once it is gone, once the agent said it is closing
// it (GOAWAY: calls already on it run to their end), or once a call there ran
// out its deadline without a word from the agent meanwhile (an agent that
// accepts and never answers; a slow answer on a socket whose streams still
// deliver is not that). A status the agent sends never decides it: that is
// its own business.

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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

using SteadyClock = std::chrono::steady_clock;

// One dialled socket and the channel over it. The socket belongs to gRPC;
// it is only looked at, by number and identity, to see whether it is gone.
class SocketChannel {
public:
    SocketChannel(std::shared_ptr<grpc::Channel> channel, int fd, std::uint64_t serial);

    grpc::GenericStub& stub() { return stub_; }
    // Which dial made it: every socket the process dials gets its own.
    std::uint64_t serial() const { return serial_; }

    // The peer hung up, the socket failed, or gRPC has let go of it.
    bool lost() const;

    // When the agent last said something here: a message on a stream, an
    // answer to a call.
    Completion::Heard* heard() { return &heard_; }
    void heard_now() { heard_.store(SteadyClock::now().time_since_epoch().count()); }

    // A call here ran out its deadline. Only an agent that said nothing at
    // all meanwhile is given up on: one whose streams still deliver is slow
    // (a loaded machine), and its streams are worth keeping.
    void deadline_passed(SteadyClock::time_point call_began);
    bool unresponsive() const { return unresponsive_; }

    bool usable() const { return !unresponsive_ && !draining_ && !lost(); }

    // Notes what a call's final status says of the socket: the agent is
    // closing it (GOAWAY), so new calls go to a new one.
    void ended_with(const grpc::Status& status);

private:
    std::shared_ptr<grpc::Channel> channel_;
    grpc::GenericStub stub_;
    int fd_;
    std::uint64_t serial_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    Completion::Heard heard_{SteadyClock::now().time_since_epoch().count()};
    std::atomic<bool> unresponsive_ = false;
    std::atomic<bool> draining_ = false;
};

class Link {
public:
    // Fails when the thread that waits for the calls cannot start.
    static Result<std::shared_ptr<Link>> create(Connector connector, CallDeadlines deadlines);

    Result<void> dial();

    // The current socket, dialled again first when it cannot be used.
    RpcResult<std::shared_ptr<SocketChannel>> acquire();
    bool current_usable();

    const CallDeadlines& deadlines() const { return deadlines_; }
    grpc::CompletionQueue* queue() { return waiter_->queue(); }
    CompletionThread& waiter() { return *waiter_; }

private:
    Link(std::unique_ptr<CompletionThread> waiter, Connector connector, CallDeadlines deadlines)
        : waiter_(std::move(waiter)), connector_(std::move(connector)), deadlines_(deadlines) {}
    Result<void> dial_locked();

    // First, so it goes last: every call on its queue has ended by then.
    std::unique_ptr<CompletionThread> waiter_;
    Connector connector_;
    CallDeadlines deadlines_;
    std::mutex mutex_;
    std::shared_ptr<SocketChannel> current_;
};

}  // namespace detail
}  // namespace trelvo::connection
