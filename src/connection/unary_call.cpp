#include "connection/unary_call.hpp"

#include <fmt/format.h>

#include "connection/byte_buffer.hpp"

namespace trelvo::connection::detail {

namespace {

// The method's name for messages: its last path segment.
std::string_view method_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::shared_ptr<UnaryCall> UnaryCall::start(Link& link, std::string path, std::string request,
                                            std::chrono::milliseconds deadline, Then then) {
    std::shared_ptr<UnaryCall> call(new UnaryCall(link, std::move(path), std::move(request), deadline, std::move(then)));
    call->attempt();
    return call;
}

void UnaryCall::attempt() {
    ++attempts_;
    auto socket = link_.acquire();
    if (!socket) return finish(End{std::unexpected(socket.error()), 0});
    socket_ = std::move(*socket);
    in_flight_ = shared_from_this();
    state_.change([&](State& s) {
        // The reader lives in its call's arena: it goes before its context.
        reader_.reset();
        s.context = std::make_unique<grpc::ClientContext>();
        s.began = SteadyClock::now();
        s.expired = false;
        reply_.Clear();
        status_ = grpc::Status();
        reader_ = socket_->stub().PrepareUnaryCall(s.context.get(), path_, buffer_of(request_), link_.queue());
        reader_->StartCall();
        reader_->Finish(&reply_, &status_, tag());
    });
}

SteadyClock::time_point UnaryCall::deadline() const {
    return state_.read([&](const State& s) { return s.began + deadline_; });
}

bool UnaryCall::expire() {
    return state_.change([&](State& s) {
        if (s.ended || s.expired || !s.context || SteadyClock::now() < s.began + deadline_) return false;
        s.expired = true;
        s.context->TryCancel();
        return true;
    });
}

bool UnaryCall::ended() const {
    return state_.read([](const State& s) { return s.ended; });
}

bool UnaryCall::ended_by(SteadyClock::time_point until) const {
    return state_.wait_until(until, [](const State& s) { return s.ended; });
}

void UnaryCall::wait_ended() {
    // A retry starts its own deadline: an attempt replaced meanwhile is not expired.
    while (!ended_by(deadline()) && !expire()) {
    }
    state_.when([](const State& s) { return s.ended; }, [](State&) { return true; });
}

UnaryCall::End UnaryCall::wait() {
    wait_ended();
    return state_.change([](State& s) { return std::move(*s.end); });
}

void UnaryCall::complete(bool /*ok: a Finish always completes*/) {
    const auto [expired, began] = state_.read([](const State& s) { return std::pair(s.expired, s.began); });
    auto end = outcome(expired, began);
    // Keeps this call alive through the hand-over, whoever lets go of it.
    const auto self = std::move(in_flight_);
    if (!end) return attempt();
    // The finished call goes here and now, while its transport is at hand,
    // rather than whenever the caller lets go of the whole.
    reader_.reset();
    state_.change([](State& s) { s.context.reset(); });
    finish(std::move(*end));
}

std::optional<UnaryCall::End> UnaryCall::outcome(bool expired, SteadyClock::time_point began) {
    const auto serial = socket_->serial();
    if (!expired) socket_->heard_now();
    // An answer that came as the call was being cancelled still counts.
    if (expired && !status_.ok()) {
        socket_->deadline_passed(began);
        return End{std::unexpected(RpcStatus{grpc::StatusCode::DEADLINE_EXCEEDED,
                                             fmt::format("the agent did not answer {} within {} ms",
                                                         method_name(path_), deadline_.count())}),
                   serial};
    }
    socket_->ended_with(status_);
    if (goaway(status_) && attempts_ == 1) return std::nullopt;
    if (!status_.ok()) return End{std::unexpected(RpcStatus::from(status_)), serial};
    return End{bytes_of(reply_), serial};
}

void UnaryCall::finish(End end) {
    // What `then` holds goes before the end is told: the waiter may let go
    // of the link as soon as it sees it.
    if (auto then = std::exchange(then_, nullptr)) {
        then(std::move(end));
        state_.change([](State& s) { s.ended = true; });
        return;
    }
    state_.change([&](State& s) {
        s.end = std::move(end);
        s.ended = true;
    });
}

}  // namespace trelvo::connection::detail
