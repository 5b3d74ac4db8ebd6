/*
 * Implements StopSignal as a generation counter under one mutex: a subscription records the
 * current generation, send bumps it and cancels each registered stream context, and attach keeps a
 * context registered until its Registration is destroyed.
 */
#include "connection/stop_signal.hpp"

namespace trelvo::connection {

StopSignal::Subscription StopSignal::subscribe() const {
    std::lock_guard lock(mutex_);
    return Subscription{generation_};
}

bool StopSignal::stopped(const Subscription& subscription) const {
    std::lock_guard lock(mutex_);
    return generation_ != subscription.generation;
}

Result<void> StopSignal::send() {
    std::lock_guard lock(mutex_);
    ++generation_;
    // Every registered stream belongs to an earlier subscriber.
    for (auto& [id, context] : streams_) context->TryCancel();
    return {};
}

std::unique_ptr<StopSignal::Registration> StopSignal::attach(const std::shared_ptr<StopSignal>& signal,
                                                             const Subscription& subscription,
                                                             std::shared_ptr<grpc::ClientContext> context) {
    std::lock_guard lock(signal->mutex_);
    // Compared under the same lock as send's increment, so a send that came between subscribe and
    // attach still cancels the context here; the context is registered either way.
    if (signal->generation_ != subscription.generation) context->TryCancel();
    const auto id = signal->next_id_++;
    signal->streams_.emplace(id, std::move(context));
    return std::make_unique<Registration>(signal, id);
}

StopSignal::Registration::~Registration() {
    std::lock_guard lock(signal_->mutex_);
    signal_->streams_.erase(id_);
}

}  // namespace trelvo::connection
