#pragma once
// The answer to one call from the page, whichever way the call ends. It
// answers once: with a JSON value (the page's promise resolves) or with an
// error text (it rejects); later answers are ignored. An answer that goes
// away unanswered rejects the call: a body that forgot, a task that threw,
// a queue dropped with its pool, a post to a thread that never ran. So the
// page's promise never hangs and what counts the call waiting is always
// told. It moves and never copies: one owner at a time, who may hand it to
// any thread.

#include <functional>
#include <string>

#include "base/error.hpp"

namespace trelvo::desktop {

// The rejection of a call whose answer went away unanswered.
inline constexpr const char* kAnswerDropped = "the command ended without an answer";

class Answer {
public:
    // Told once: (true, JSON text) or (false, error text). It may run on any
    // thread, in a destructor among others, so it should not throw.
    using Sink = std::move_only_function<void(bool ok, std::string text)>;

    // Answers nothing; so is an answer moved from.
    Answer() = default;
    explicit Answer(Sink sink) : sink_(std::move(sink)) {}
    Answer(Answer&& other) noexcept;
    // Drops the answer it held first.
    Answer& operator=(Answer&& other) noexcept;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer();

    void resolve(std::string json);
    void reject(std::string error);
    // The value's JSON text, or the error's message.
    void settle(Result<std::string> result);
    // Whether it has still to answer.
    bool pending() const { return static_cast<bool>(sink_); }

private:
    void send(bool ok, std::string text);
    void drop() noexcept;

    Sink sink_;
};

}  // namespace trelvo::desktop
