/*
 * Counts, per window, the calls waiting for answers and the bytes they hold; each Share remembers
 * its own part, so answered gives back exactly that.
 */
#include "desktop/waiting_calls.hpp"

#include <algorithm>

#include "desktop/page_limits.hpp"

namespace trelvo::desktop {

Result<void> WaitingCalls::admit(Share& share, std::size_t bytes) {
    // An already counted share only adds bytes, so admitting it twice never counts the call twice.
    if (share.counted) return hold(share, bytes);
    // operator[] makes the window's entry on first use.
    Held& held = windows_[share.window];
    if (auto room = check_waiting_calls(held.calls); !room) return room;
    if (auto room = check_waiting_bytes(held.bytes, bytes); !room) return room;
    ++held.calls;
    held.bytes += bytes;
    share.bytes = bytes;
    share.counted = true;
    return {};
}

Result<void> WaitingCalls::hold(Share& share, std::size_t bytes) {
    if (!share.counted) return fail("the call is not waiting");
    Held& held = windows_[share.window];
    if (auto room = check_waiting_bytes(held.bytes, bytes); !room) return room;
    held.bytes += bytes;
    share.bytes += bytes;
    return {};
}

void WaitingCalls::answered(Share& share) {
    if (!share.counted) return;
    Held& held = windows_[share.window];
    // Both subtractions stop at zero, so the unsigned totals cannot wrap.
    held.calls -= held.calls > 0 ? 1 : 0;
    held.bytes -= std::min(held.bytes, share.bytes);
    share.counted = false;
    share.bytes = 0;
}

std::size_t WaitingCalls::calls(const std::string& window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.calls;
}

std::size_t WaitingCalls::bytes(const std::string& window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.bytes;
}

}  // namespace trelvo::desktop
