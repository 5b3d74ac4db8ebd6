#include "connection/response_stream.hpp"

#include <fmt/format.h>

#include "connection/byte_buffer.hpp"
#include "connection/wire_decode.hpp"

namespace trelvo::connection {

namespace {

// The method's name for messages: its last path segment.
std::string method_name(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

}  // namespace

template <class T>
RpcResult<ResponseStream<T>> ResponseStream<T>::open(const std::shared_ptr<detail::Link>& link, const char* path,
                                                     const google::protobuf::Message& request,
                                                     std::shared_ptr<grpc::ClientContext> context) {
    auto socket = link->acquire();
    if (!socket) return std::unexpected(socket.error());
    const auto began = detail::SteadyClock::now();
    const auto deadline = link->deadlines().stream_start;
    auto step = std::make_unique<Completion>();
    // The one request goes as the last message of the call's own side: on
    // the wire this is the server stream the agent serves.
    auto call = (*socket)->stub().PrepareCall(context.get(), path, link->queue());
    call->StartCall(step->tag());
    // A peer that never takes the stream (no room in its flow-control window,
    // no stream slot free) would hold the start for good.
    auto started = step->wait_until(began + deadline);
    if (started && *started) {
        call->WriteLast(buffer_of(request.SerializeAsString()), grpc::WriteOptions(), step->tag());
        started = step->wait_until(began + deadline);
    }
    if (!started) {
        context->TryCancel();
        step->wait();
        (*socket)->deadline_passed(began);
        // Made only to finish the call, which its destructor does.
        ResponseStream unopened(method_name(path), link, *socket, context, std::move(call), std::move(step), false);
        return std::unexpected(RpcStatus{grpc::StatusCode::DEADLINE_EXCEEDED,
                                         fmt::format("the agent did not take {} within {} ms", method_name(path),
                                                     deadline.count())});
    }
    // A start that fails leaves only the call's status to be fetched.
    return ResponseStream(method_name(path), link, std::move(*socket), std::move(context), std::move(call),
                          std::move(step), *started);
}

template <class T>
ResponseStream<T>::ResponseStream(std::string method, std::shared_ptr<detail::Link> link,
                                  std::shared_ptr<detail::SocketChannel> socket,
                                  std::shared_ptr<grpc::ClientContext> context,
                                  std::unique_ptr<grpc::GenericClientAsyncReaderWriter> call,
                                  std::unique_ptr<Completion> step, bool started)
    : method_(std::move(method)),
      link_(std::move(link)),
      socket_(std::move(socket)),
      context_(std::move(context)),
      call_(std::move(call)),
      step_(std::move(step)),
      started_(started) {}

template <class T>
ResponseStream<T>::ResponseStream(ResponseStream&& other) noexcept
    : method_(std::move(other.method_)),
      link_(std::move(other.link_)),
      socket_(std::move(other.socket_)),
      context_(std::move(other.context_)),
      call_(std::move(other.call_)),
      step_(std::move(other.step_)),
      started_(other.started_),
      finished_(other.finished_) {}

template <class T>
ResponseStream<T>& ResponseStream<T>::operator=(ResponseStream&& other) noexcept {
    if (this != &other) {
        close();
        // The call lives in its context's arena: it goes first.
        call_ = std::move(other.call_);
        method_ = std::move(other.method_);
        link_ = std::move(other.link_);
        socket_ = std::move(other.socket_);
        context_ = std::move(other.context_);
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
    step_->hear_from(socket_->heard());
    call_->Read(&buffer, step_->tag());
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
    call_->Finish(&status, step_->tag());
    step_->wait();
    finished_ = true;
    socket_->ended_with(status);
    if (status.ok()) return StreamEnd{};
    return RpcStatus::from(status);
}

template <class T>
std::function<bool()> ResponseStream<T>::peer_answers() const {
    return [socket = socket_] { return !socket->unresponsive(); };
}

template <class T>
bool ResponseStream<T>::socket_usable() const {
    return socket_->usable();
}

template <class T>
void ResponseStream<T>::close() {
    if (!call_ || finished_) return;
    context_->TryCancel();
    if (started_) {
        grpc::ByteBuffer drained;
        do call_->Read(&drained, step_->tag());
        while (step_->wait());
    }
    finish();
}

template class ResponseStream<agent::v1::WatchNotificationsResponse>;
template class ResponseStream<agent::v1::WatchCommandsResponse>;

}  // namespace trelvo::connection
