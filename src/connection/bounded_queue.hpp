#pragma once
// A bounded multi-producer, multi-consumer queue with sending and receiving
// handles. The queue stays open while at least one handle of each side
// exists: with every receiver gone a send fails, and with every sender gone a
// receive fails once the queue is empty. close() ends it early (shutdown). A
// sender waiting for room can be let go of through a stop token, so a reader
// that never drains (a page that is away) leaves no thread blocked for good.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "base/error.hpp"

namespace trelvo::connection {

namespace queue_detail {

template <class T>
struct State {
    explicit State(std::size_t cap) : capacity(cap) {}

    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<T> items;
    std::size_t capacity;
    std::size_t senders = 0;
    std::size_t receivers = 0;
    bool closed = false;

    bool open_for_send() const { return !closed && receivers > 0; }
    bool open_for_receive() const { return !closed && senders > 0; }
};

// Counts the handles of one side; the last one to go wakes every waiter.
template <class T, std::size_t State<T>::*Count>
class Handle {
public:
    explicit Handle(std::shared_ptr<State<T>> state) : state_(std::move(state)) { adjust(+1); }
    Handle(const Handle& other) : state_(other.state_) { adjust(+1); }
    Handle(Handle&& other) noexcept = default;
    Handle& operator=(Handle other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Handle() { adjust(-1); }

protected:
    std::shared_ptr<State<T>> state_;

private:
    void adjust(int delta) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        (*state_).*Count += static_cast<std::size_t>(delta);
        if ((*state_).*Count == 0) state_->changed.notify_all();
    }
};

}  // namespace queue_detail

template <class T>
class Sender : public queue_detail::Handle<T, &queue_detail::State<T>::senders> {
    using Base = queue_detail::Handle<T, &queue_detail::State<T>::senders>;

public:
    using Base::Base;

    // Waits while the queue is full; fails when it is closed, or when `stop`
    // is requested before there is room (the entry is then dropped).
    Result<void> send(T item, std::stop_token stop = {}) const {
        auto& s = *this->state_;
        std::unique_lock lock(s.mutex);
        const bool room = s.changed.wait(lock, stop, [&] { return !s.open_for_send() || s.items.size() < s.capacity; });
        if (!s.open_for_send()) return fail("sending into a closed channel");
        if (!room) return fail("the sender was let go of while the queue was full");
        s.items.push_back(std::move(item));
        s.changed.notify_all();
        return {};
    }
};

template <class T>
class Receiver : public queue_detail::Handle<T, &queue_detail::State<T>::receivers> {
    using Base = queue_detail::Handle<T, &queue_detail::State<T>::receivers>;

public:
    using Base::Base;

    // Waits for the next entry; fails when the queue is closed and empty.
    Result<T> receive() const {
        auto& s = *this->state_;
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return !s.items.empty() || !s.open_for_receive(); });
        return take(s);
    }

    // As receive(), but gives up at `until` (nothing: no entry came in time).
    Result<std::optional<T>> receive_until(std::chrono::steady_clock::time_point until) const {
        auto& s = *this->state_;
        std::unique_lock lock(s.mutex);
        if (!s.changed.wait_until(lock, until, [&] { return !s.items.empty() || !s.open_for_receive(); }))
            return std::optional<T>();
        auto item = take(s);
        if (!item) return std::unexpected(item.error());
        return std::optional<T>(std::move(*item));
    }

    // Closes the queue for every handle: waiting sends and receives return.
    void close() const {
        std::lock_guard lock(this->state_->mutex);
        this->state_->closed = true;
        this->state_->changed.notify_all();
    }

    std::size_t size() const {
        std::lock_guard lock(this->state_->mutex);
        return this->state_->items.size();
    }

private:
    static Result<T> take(queue_detail::State<T>& s) {
        if (s.items.empty()) return fail("receiving from an empty and closed channel");
        T item = std::move(s.items.front());
        s.items.pop_front();
        s.changed.notify_all();
        return item;
    }
};

// One queue described by a sending and a receiving side; copies of either
// work on the same queue.
template <class T>
struct GrpcStreamInfo {
    Sender<T> sender;
    Receiver<T> receiver;
};

template <class T>
GrpcStreamInfo<T> bounded_queue(std::size_t capacity) {
    auto state = std::make_shared<queue_detail::State<T>>(capacity);
    return GrpcStreamInfo<T>{Sender<T>(state), Receiver<T>(state)};
}

}  // namespace trelvo::connection
