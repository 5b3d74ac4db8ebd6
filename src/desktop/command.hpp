#pragma once
// A command call from the page as the program's command handler sees it.
//
// The handler gets the call by value. It returns true when it knows the name;
// it then answers through the responder, inline or later from any thread (the
// responder can be moved into a task). For an unknown name it returns false and
// leaves the responder alone: the framework rejects the call with a "not found"
// text. A responder dropped without an answer rejects the call, so the page's
// promise never hangs.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace trelvo::desktop {

// Where a call came from.
struct CallAccess {
    std::string window_label;  // label of the calling window
    std::string origin;        // origin of the calling page, e.g. "app://localhost"
    bool local = false;        // the page is the application's own (served from its assets)
};

class ReplySlot;

// Answers one command call exactly once; later answers are ignored.
class Responder {
public:
    explicit Responder(std::shared_ptr<ReplySlot> slot);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    // The page's promise resolves with this JSON value (text).
    void resolve(std::string json);
    // The page's promise rejects with this text.
    void reject(std::string error);
    bool answered() const;

private:
    void drop();
    std::shared_ptr<ReplySlot> slot_;
};

// The framework's side of one call: where the answer goes. Thread-safe.
class ReplySlot : public std::enable_shared_from_this<ReplySlot> {
public:
    // `sink` receives (ok, text) once: ok=true with JSON, ok=false with an error text.
    using Sink = std::function<void(bool ok, std::string text)>;
    static std::shared_ptr<ReplySlot> create(Sink sink);

    Responder responder();
    // Called by the framework after the handler returned: rejects an
    // unhandled call with `not_found` unless it was answered; rejects a
    // handled call whose responder was already dropped unanswered.
    void dispatch_finished(bool handled, std::string not_found);

    bool answer(bool ok, std::string text);  // false when already answered
    bool answered() const;
    void responder_dropped();

private:
    explicit ReplySlot(Sink sink) : sink_(std::move(sink)) {}
    Sink sink_;
    mutable std::mutex mutex_;
    bool answered_ = false;
    bool in_dispatch_ = true;
    bool dropped_ = false;
};

struct CommandCall {
    std::string name;
    std::string arguments = "{}";  // a JSON object, as text
    Responder responder;
    CallAccess access;
};

using CommandHandler = std::function<bool(CommandCall)>;

// The text of the rejection for a name no handler knows.
std::string command_not_found(const std::string& name);

}  // namespace trelvo::desktop
