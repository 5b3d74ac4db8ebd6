/*
 * Collects strings in the order add is called, under one mutex so fakes used from several threads
 * can share it; entries() returns a copy, so a reader never sees a list that is still changing.
 */
#pragma once
// What a fake was asked, in order.

#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app_handle.hpp"
#include "desktop/command.hpp"

namespace trelvo::fake_desktop {

using namespace trelvo::desktop;

// An ordered, thread-safe list of what happened.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    // Mutable so that the const entries() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace trelvo::fake_desktop
