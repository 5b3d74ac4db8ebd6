#pragma once
// One running stream forwarder as the endpoint manager sees it: whether its
// stream still works, and the way to let go of it. Shared by the forwarder
// task and the manager.

#include <grpcpp/client_context.h>

#include <functional>
#include <memory>
#include <mutex>

namespace trelvo::connection {

class ForwarderRun {
public:
    // The stream is open; `on_current_connection` tells whether it still
    // runs over the connection the link gives new calls.
    void opened(std::shared_ptr<grpc::ClientContext> context, std::function<bool()> on_current_connection) {
        std::lock_guard lock(mutex_);
        context_ = std::move(context);
        on_current_connection_ = std::move(on_current_connection);
        if (cancelled_) context_->TryCancel();
    }

    void ended() {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

    // Cancels the stream, now or as soon as it opens; the forwarder then
    // ends quietly after queueing what it had already read.
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        if (context_) context_->TryCancel();
    }

    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    bool has_ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    // Still starting, or reading a stream over the link's current connection.
    bool working() const {
        std::function<bool()> current;
        {
            std::lock_guard lock(mutex_);
            if (ended_ || cancelled_) return false;
            if (!on_current_connection_) return true;
            current = on_current_connection_;
        }
        return current();
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<grpc::ClientContext> context_;
    std::function<bool()> on_current_connection_;
    bool ended_ = false;
    bool cancelled_ = false;
};

}  // namespace trelvo::connection
