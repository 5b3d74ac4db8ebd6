// The fake agent as a test drives it: what it sends on its open streams and
// what it saw.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_agent_state.hpp"

namespace trelvo::testing {

using namespace std::chrono_literals;

using State = FakeAgent::State;

namespace {
// Queues the same encoded message on every mailbox in `open` under the mutex, then wakes the
// waiters on `changed`. The returned count is the number of streams registered at that moment; it
// is 0 when none is open.
int post(State& s, Mailboxes& open, const std::string& message) {
    std::lock_guard lock(s.mutex);
    for (auto& box : open) box->pending.push_back(message);
    s.changed.notify_all();
    return static_cast<int>(open.size());
}

// Sets `finish` on every open stream of both kinds and leaves messages already queued in
// `pending`. Calling it again overwrites the status of streams that have not ended yet.
void finish_all(State& s, const grpc::Status& status) {
    std::lock_guard lock(s.mutex);
    for (auto& box : s.notification_streams) box->finish = status;
    for (auto& box : s.command_streams) box->finish = status;
    s.changed.notify_all();
}
}  // namespace

int FakeAgent::send_notifications(const v1::WatchNotificationsResponse& batch) {
    return post(*state_, state_->notification_streams, encoded(batch));
}

int FakeAgent::send_command(const v1::WatchCommandsResponse& command) {
    return post(*state_, state_->command_streams, encoded(command));
}

// Replaces every scripted initial batch with this one and queues it on every open stream. Both
// steps happen under a single hold of the mutex, so no other holder of the mutex sees one step
// without the other. With two streams open, it returns 2.
int FakeAgent::publish_notifications(const v1::WatchNotificationsResponse& batch) {
    std::lock_guard lock(state_->mutex);
    state_->initial_notifications = {encoded(batch)};
    for (auto& box : state_->notification_streams) box->pending.push_back(state_->initial_notifications.front());
    state_->changed.notify_all();
    return static_cast<int>(state_->notification_streams.size());
}

int FakeAgent::send_raw_notifications(const std::string& bytes) {
    return post(*state_, state_->notification_streams, bytes);
}

int FakeAgent::send_raw_command(const std::string& bytes) { return post(*state_, state_->command_streams, bytes); }

// Returns a copy taken under the lock, so the caller can hold it while streams keep writing.
std::vector<std::string> FakeAgent::notifications_written() const {
    std::lock_guard lock(state_->mutex);
    return state_->notifications_written;
}

void FakeAgent::end_streams() { finish_all(*state_, grpc::Status::OK); }

void FakeAgent::break_streams(grpc::Status status) { finish_all(*state_, status); }

// Returns a copy in the order the accepts were recorded.
std::vector<v1::AcceptNotificationRequest> FakeAgent::accepts() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepts;
}

int FakeAgent::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

int FakeAgent::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

int FakeAgent::open_notification_streams() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->notification_streams.size());
}

int FakeAgent::open_command_streams() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->command_streams.size());
}

int FakeAgent::notification_streams_opened() const {
    std::lock_guard lock(state_->mutex);
    return state_->notification_streams_opened;
}

// The condition is tested before the deadline each round, so one that already holds returns true
// even with a timeout of 0. Between tries it sleeps 2 ms.
bool FakeAgent::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace trelvo::testing
