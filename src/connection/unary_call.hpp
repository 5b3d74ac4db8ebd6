#pragma once
// One unary call to the agent. Its deadline is kept by whoever waits for it
// rather than given to gRPC: a gRPC deadline arms a transport timer for
// every probe, which woke its timer thread several times a second on an idle
// link. Its end is handed on where the completion thread sees it, so a
// caller that does not wait (the keep-alive probe) costs no second thread a
// wake-up. A call refused because the agent is closing its socket (it ages
// connections out, say) goes once more over a new one, so the caller does
// not see the hand-over.

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "connection/link.hpp"

namespace trelvo::connection::detail {

class UnaryCall final : public CompletionTag, public std::enable_shared_from_this<UnaryCall> {
public:
    // The reply's bytes or the failed status, and which socket it came over
    // (0: none could be had).
    struct End {
        RpcResult<std::string> reply;
        std::uint64_t socket = 0;
    };
    using Then = std::function<void(End)>;

    // Starts the call; `then` gets its end on the completion thread, or on
    // this one when no socket can be had. Without `then` the end waits for
    // wait(). The caller keeps `link` until the call has ended: the last hold
    // on a link must never go on its own completion thread.
    static std::shared_ptr<UnaryCall> start(Link& link, std::string path, std::string request,
                                            std::chrono::milliseconds deadline, Then then = nullptr);

    // When the attempt under way gives up.
    SteadyClock::time_point deadline() const;
    // Gives the attempt up once its deadline has passed: it ends as
    // DeadlineExceeded. Whether it did.
    bool expire();
    // Whether the call has ended (and `then` has run), without waiting.
    bool ended() const;
    // Whether it has ended by `until`, waiting for it until then.
    bool ended_by(SteadyClock::time_point until) const;
    // Waits for the end, keeping the deadline.
    void wait_ended();
    // As wait_ended(), and gives the end; for calls started without `then`.
    End wait();

    void complete(bool ok) override;

private:
    struct State {
        std::unique_ptr<grpc::ClientContext> context;  // of the attempt under way
        SteadyClock::time_point began{};
        bool expired = false;
        bool ended = false;
        std::optional<End> end;  // kept for wait()
    };

    UnaryCall(Link& link, std::string path, std::string request, std::chrono::milliseconds deadline, Then then)
        : link_(link),
          path_(std::move(path)),
          request_(std::move(request)),
          deadline_(deadline),
          then_(std::move(then)) {}

    void attempt();
    // The attempt's end; nothing when it is to be made once more.
    std::optional<End> outcome(bool expired, SteadyClock::time_point began);
    void finish(End end);

    Link& link_;
    const std::string path_;
    const std::string request_;
    const std::chrono::milliseconds deadline_;
    Then then_;
    int attempts_ = 0;
    // The attempt under way; set before its Finish is queued, read on the
    // completion thread once it ended.
    std::shared_ptr<SocketChannel> socket_;
    mutable Guarded<State> state_;  // holds the context: declared before the reader, which goes first
    std::unique_ptr<grpc::GenericClientAsyncResponseReader> reader_;
    grpc::ByteBuffer reply_;
    grpc::Status status_;
    std::shared_ptr<UnaryCall> in_flight_;  // keeps the call alive until its end
};

}  // namespace trelvo::connection::detail
