#pragma once
// One server stream of the agent. next() gives the next message, the end of
// the stream (the agent finished it) or the failed status; it never waits for
// an agent that keeps the stream open after a message that does not decode.
// Cancelling the stream's context (from any thread) makes a waiting next()
// return at once.

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "agent/v1/agent.pb.h"
#include "connection/completion_thread.hpp"
#include "connection/link.hpp"
#include "connection/rpc_status.hpp"

namespace trelvo::connection {

struct StreamEnd {};

template <class T>
class ResponseStream {
public:
    using Item = std::variant<T, StreamEnd, RpcStatus>;

    // Opens the stream at `path` over the link's current socket. A stream the
    // agent does not take within its deadline fails with DeadlineExceeded.
    static RpcResult<ResponseStream> open(const std::shared_ptr<detail::Link>& link, const char* path,
                                          const google::protobuf::Message& request,
                                          std::shared_ptr<grpc::ClientContext> context);

    ResponseStream(ResponseStream&&) noexcept;
    ResponseStream& operator=(ResponseStream&&) noexcept;
    ~ResponseStream();

    Item next();

    // Whether the agent behind the stream still counts as answering (false
    // once a call on its socket ran out its deadline in silence).
    std::function<bool()> peer_answers() const;
    // Whether new calls could still go over the stream's socket.
    bool socket_usable() const;

private:
    ResponseStream(std::string method, std::shared_ptr<detail::Link> link,
                   std::shared_ptr<detail::SocketChannel> socket, std::shared_ptr<grpc::ClientContext> context,
                   std::unique_ptr<grpc::GenericClientAsyncReaderWriter> call, std::unique_ptr<Completion> step,
                   bool started);
    void close();
    Item finish();

    std::string method_;
    std::shared_ptr<detail::Link> link_;
    std::shared_ptr<detail::SocketChannel> socket_;
    std::shared_ptr<grpc::ClientContext> context_;
    std::unique_ptr<grpc::GenericClientAsyncReaderWriter> call_;
    std::unique_ptr<Completion> step_;
    bool started_ = false;
    bool finished_ = false;
};

extern template class ResponseStream<agent::v1::WatchNotificationsResponse>;
extern template class ResponseStream<agent::v1::WatchCommandsResponse>;

}  // namespace trelvo::connection
