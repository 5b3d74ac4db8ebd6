#pragma once
// Orders a batch for focus mode and decides whether the window pops up on its
// own. Focus mode and the clock are injected so the rules can be tested.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/error.hpp"
#include "event/objects/notification.hpp"

namespace trelvo::event::objects {

class FocusModeFilter {
public:
    struct Deps {
        std::function<Result<bool>()> is_in_dnd_mode;  // focus mode on?
        std::function<std::int64_t()> now_unix_seconds;  // UTC clock, whole seconds
        // The system clock; focus mode as `is_in_dnd_mode` reads it.
        static Deps system(std::function<Result<bool>()> is_in_dnd_mode);
    };

    explicit FocusModeFilter(Deps deps);

    EmitNotifications filter_notifications(std::vector<Notification> notifications) const;

private:
    Deps deps_;
};

// Package order: first-party first, then by lower-cased name. True when `a`
// comes before `b`; use with std::stable_sort.
bool sort_packages(const PackageInfo& a, const PackageInfo& b);

}  // namespace trelvo::event::objects
