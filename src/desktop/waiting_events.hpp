#pragma once
// Events from other threads that wait for the main thread, at most one of a
// name and target at a time: a newer payload replaces the one not delivered
// yet. Each such event is the sender's latest state (a batch, a command, the
// health), so the page loses nothing it could show, and a sender that floods
// cannot fill the main thread's queue or hold its memory.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace trelvo::desktop {

class WaitingEvents {
public:
    // Keeps `payload` for `key`; true when nothing waited under it, so the
    // caller has a delivery to arrange (else the waiting one carries it).
    bool put(const std::string& key, std::string payload) {
        std::lock_guard lock(mutex_);
        auto [it, fresh] = waiting_.try_emplace(key, std::move(payload));
        if (!fresh) it->second = std::move(payload);
        return fresh;
    }

    // The payload to deliver now under `key`, which waits no more.
    std::optional<std::string> take(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = waiting_.find(key);
        if (it == waiting_.end()) return std::nullopt;
        auto payload = std::move(it->second);
        waiting_.erase(it);
        return payload;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> waiting_;
};

}  // namespace trelvo::desktop
