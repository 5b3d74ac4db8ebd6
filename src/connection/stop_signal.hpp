#pragma once
// Tells running stream forwarders to stop. Each forwarder subscribes when it
// starts and sees only signals sent after that. A signal also cancels the
// streams of the forwarders it stops, so a superseded forwarder ends at once
// instead of at its next message (which it would otherwise queue a second
// time, next to the forwarder that replaced it).

#include <grpcpp/client_context.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "lib/error.hpp"

namespace trelvo::connection {

class StopSignal {
public:
    struct Subscription {
        std::uint64_t generation = 0;
    };

    // Unregisters the stream when it goes.
    class Registration {
    public:
        Registration(std::shared_ptr<StopSignal> signal, std::uint64_t id) : signal_(std::move(signal)), id_(id) {}
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        std::shared_ptr<StopSignal> signal_;
        std::uint64_t id_;
    };

    Subscription subscribe() const;

    // True once a signal has been sent since `subscription` was taken.
    bool stopped(const Subscription& subscription) const;

    // Stops every current subscriber and cancels their registered streams.
    Result<void> send();

    // Cancels `context` with the next signal, or at once if the subscriber
    // has been stopped already.
    static std::unique_ptr<Registration> attach(const std::shared_ptr<StopSignal>& signal,
                                                const Subscription& subscription,
                                                std::shared_ptr<grpc::ClientContext> context);

private:
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::shared_ptr<grpc::ClientContext>> streams_;
};

}  // namespace trelvo::connection
