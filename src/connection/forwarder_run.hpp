#pragma once
// One running stream forwarder as the endpoint manager sees it: whether its
// stream still works, the way to let go of it, and its end. Shared by the
// forwarder task, the manager and the forwarder that replaces it.

#include <grpcpp/client_context.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "base/guarded.hpp"

namespace trelvo::connection {

class ForwarderRun {
public:
    // The stream is about to be asked for: a cancel from now on reaches the
    // call, also before the agent has taken it.
    void starting(std::shared_ptr<grpc::ClientContext> context) {
        state_.change([&](State& s) {
            s.context = std::move(context);
            if (stop_.stop_requested()) s.context->TryCancel();
        });
    }

    // The stream is open; `peer_answers` tells whether the agent behind it
    // still counts as answering.
    void opened(std::function<bool()> peer_answers) {
        state_.change([&](State& s) { s.peer_answers = std::move(peer_answers); });
    }

    void ended() {
        state_.change([](State& s) { s.ended = true; });
    }

    // Cancels the stream, now or as soon as it is asked for, and a wait for
    // room in the queue; the forwarder then ends quietly after queueing what
    // it had already read, unless the queue had no room for it.
    void cancel() {
        state_.change([&](State& s) {
            stop_.request_stop();
            if (s.context) s.context->TryCancel();
        });
    }

    bool cancelled() const { return stop_.stop_requested(); }
    std::stop_token stop_token() const { return stop_.get_token(); }

    bool has_ended() const {
        return state_.read([](const State& s) { return s.ended; });
    }

    // Waits for the forwarder to end; false when it had not by `until`.
    bool wait_ended(std::chrono::steady_clock::time_point until) const {
        return state_.wait_until(until, [](const State& s) { return s.ended; });
    }

    // Starting (which has a deadline of its own), or reading a stream whose
    // agent still answers. A stream whose connection broke or is being
    // closed by the agent still works: it ends by itself once it has handed
    // over all it carried.
    bool working() const {
        const auto answers = state_.read([&](const State& s) -> std::function<bool()> {
            if (s.ended || stop_.stop_requested()) return [] { return false; };
            if (!s.peer_answers) return [] { return true; };
            return s.peer_answers;
        });
        return answers();
    }

private:
    struct State {
        std::shared_ptr<grpc::ClientContext> context;
        std::function<bool()> peer_answers;
        bool ended = false;
    };

    std::stop_source stop_;
    Guarded<State> state_;
};

}  // namespace trelvo::connection
