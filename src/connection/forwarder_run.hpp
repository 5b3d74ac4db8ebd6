#pragma once
// One running stream forwarder as the endpoint manager sees it: whether its
// stream still works, the way to let go of it, and its end. Shared by the
// forwarder task, the manager and the forwarder that replaces it.

#include <grpcpp/client_context.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace trelvo::connection {

class ForwarderRun {
public:
    // The stream is about to be asked for: a cancel from now on reaches the
    // call, also before the agent has taken it.
    void starting(std::shared_ptr<grpc::ClientContext> context) {
        std::lock_guard lock(mutex_);
        context_ = std::move(context);
        if (stop_.stop_requested()) context_->TryCancel();
    }

    // The stream is open; `peer_answers` tells whether the agent behind it
    // still counts as answering.
    void opened(std::function<bool()> peer_answers) {
        std::lock_guard lock(mutex_);
        peer_answers_ = std::move(peer_answers);
    }

    void ended() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    // Cancels the stream, now or as soon as it is asked for, and a wait for
    // room in the queue; the forwarder then ends quietly after queueing what
    // it had already read, unless the queue had no room for it.
    void cancel() {
        std::lock_guard lock(mutex_);
        stop_.request_stop();
        if (context_) context_->TryCancel();
    }

    bool cancelled() const { return stop_.stop_requested(); }
    std::stop_token stop_token() const { return stop_.get_token(); }

    bool has_ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    // Waits for the forwarder to end; false when it had not by `until`.
    bool wait_ended(std::chrono::steady_clock::time_point until) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, until, [this] { return ended_; });
    }

    // Starting (which has a deadline of its own), or reading a stream whose
    // agent still answers. A stream whose connection broke or is being
    // closed by the agent still works: it ends by itself once it has handed
    // over all it carried.
    bool working() const {
        std::function<bool()> answers;
        {
            std::lock_guard lock(mutex_);
            if (ended_ || stop_.stop_requested()) return false;
            if (!peer_answers_) return true;
            answers = peer_answers_;
        }
        return answers();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::stop_source stop_;
    std::shared_ptr<grpc::ClientContext> context_;
    std::function<bool()> peer_answers_;
    bool ended_ = false;
};

}  // namespace trelvo::connection
