#pragma once
// A bounded multi-producer, multi-consumer queue with sending and receiving
// handles. The queue stays open while at least one handle of each side
// exists: with every receiver gone a send fails, and with every sender gone a
// receive fails once the queue is empty. close() ends it early (shutdown). A
// sender waiting for room can be let go of through a stop token, so a reader
// that never drains (a page that is away) leaves no thread blocked for good.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "base/error.hpp"
#include "base/guarded.hpp"

namespace trelvo::connection {

namespace queue_detail {

template <class T>
struct State {
    explicit State(std::size_t cap) : capacity(cap) {}

    std::deque<T> items;
    std::size_t capacity;
    std::size_t senders = 0;
    std::size_t receivers = 0;
    bool closed = false;

    bool open_for_send() const { return !closed && receivers > 0; }
    bool open_for_receive() const { return !closed && senders > 0; }
};

template <class T>
using Shared = Guarded<State<T>>;

// Counts the handles of one side; the last one to go wakes every waiter.
template <class T, std::size_t State<T>::*Count>
class Handle {
public:
    explicit Handle(std::shared_ptr<Shared<T>> state) : state_(std::move(state)) { adjust(+1); }
    Handle(const Handle& other) : state_(other.state_) { adjust(+1); }
    Handle(Handle&& other) noexcept = default;
    Handle& operator=(Handle other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Handle() { adjust(-1); }

protected:
    std::shared_ptr<Shared<T>> state_;

private:
    void adjust(int delta) {
        if (!state_) return;
        state_->change([&](State<T>& s) { s.*Count += static_cast<std::size_t>(delta); });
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
        using State = queue_detail::State<T>;
        auto sent = this->state_->when(
            stop, [](const State& s) { return !s.open_for_send() || s.items.size() < s.capacity; },
            [&](State& s) -> Result<void> {
                if (!s.open_for_send()) return fail("sending into a closed channel");
                s.items.push_back(std::move(item));
                return {};
            });
        if (!sent) return fail("the sender was let go of while the queue was full");
        return *sent;
    }
};

template <class T>
class Receiver : public queue_detail::Handle<T, &queue_detail::State<T>::receivers> {
    using Base = queue_detail::Handle<T, &queue_detail::State<T>::receivers>;
    using State = queue_detail::State<T>;

public:
    using Base::Base;

    // Waits for the next entry; fails when the queue is closed and empty.
    Result<T> receive() const { return this->state_->when(has_news, take); }

    // As receive(), but gives up at `until` (nothing: no entry came in time).
    Result<std::optional<T>> receive_until(std::chrono::steady_clock::time_point until) const {
        auto item = this->state_->when_until(until, has_news, take);
        if (!item) return std::optional<T>();
        if (!*item) return std::unexpected(item->error());
        return std::optional<T>(std::move(**item));
    }

    // Closes the queue for every handle: waiting sends and receives return.
    void close() const {
        this->state_->change([](State& s) { s.closed = true; });
    }

    std::size_t size() const {
        return this->state_->read([](const State& s) { return s.items.size(); });
    }

private:
    static bool has_news(const State& s) { return !s.items.empty() || !s.open_for_receive(); }

    static Result<T> take(State& s) {
        if (s.items.empty()) return fail("receiving from an empty and closed channel");
        T item = std::move(s.items.front());
        s.items.pop_front();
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
    auto state = std::make_shared<queue_detail::Shared<T>>(capacity);
    return GrpcStreamInfo<T>{Sender<T>(state), Receiver<T>(state)};
}

}  // namespace trelvo::connection
