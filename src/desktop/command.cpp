#include "desktop/command.hpp"

#include <utility>

namespace trelvo::desktop {
namespace {
constexpr const char* kDropped = "the command ended without an answer";
}

Responder::Responder(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        drop();
        slot_ = std::move(other.slot_);
    }
    return *this;
}

Responder::~Responder() { drop(); }

void Responder::drop() {
    if (slot_) slot_->responder_dropped();
    slot_.reset();
}

void Responder::resolve(std::string json) {
    if (slot_) slot_->answer(true, std::move(json));
}

void Responder::reject(std::string error) {
    if (slot_) slot_->answer(false, std::move(error));
}

bool Responder::answered() const { return slot_ && slot_->answered(); }

std::shared_ptr<ReplySlot> ReplySlot::create(Sink sink) {
    return std::shared_ptr<ReplySlot>(new ReplySlot(std::move(sink)));
}

Responder ReplySlot::responder() { return Responder(shared_from_this()); }

bool ReplySlot::answer(bool ok, std::string text) {
    {
        std::lock_guard lock(mutex_);
        if (answered_) return false;
        answered_ = true;
    }
    sink_(ok, std::move(text));
    return true;
}

bool ReplySlot::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

void ReplySlot::responder_dropped() {
    {
        std::lock_guard lock(mutex_);
        if (answered_) return;
        // While the handler runs, the framework decides after it returns.
        if (in_dispatch_) {
            dropped_ = true;
            return;
        }
    }
    answer(false, kDropped);
}

void ReplySlot::dispatch_finished(bool handled, std::string not_found) {
    bool dropped;
    {
        std::lock_guard lock(mutex_);
        in_dispatch_ = false;
        if (answered_) return;
        dropped = dropped_;
    }
    if (!handled) {
        answer(false, std::move(not_found));
    } else if (dropped) {
        answer(false, kDropped);
    }
}

std::string command_not_found(const std::string& name) { return "command " + name + " not found"; }

}  // namespace trelvo::desktop
