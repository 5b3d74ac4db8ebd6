#pragma once
// What one kind of stream delivered last, by key (the one notification list;
// each kind of command). An agent sends its current state whenever a stream
// opens; the part of it the page already has is not delivered again.

#include <map>
#include <mutex>
#include <string>

namespace trelvo::connection {

class LastDelivered {
public:
    // Whether `bytes` is what was delivered last under `key`.
    bool repeats(int key, const std::string& bytes) const {
        std::lock_guard lock(mutex_);
        auto it = last_.find(key);
        return it != last_.end() && it->second == bytes;
    }

    void note(int key, std::string bytes) {
        std::lock_guard lock(mutex_);
        last_[key] = std::move(bytes);
    }

    // Nothing counts as delivered any more.
    void forget() {
        std::lock_guard lock(mutex_);
        last_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<int, std::string> last_;
};

}  // namespace trelvo::connection
