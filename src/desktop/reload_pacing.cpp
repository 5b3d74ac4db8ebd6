#include "desktop/reload_pacing.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace trelvo::desktop {

ReloadPacing::ReloadPacing(Limits limits, Clock clock)
    : limits_(limits), clock_(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now)) {}

ReloadPacing::Decision ReloadPacing::renderer_ended() {
    const auto now = clock_();
    if (loaded_at_ && now - *loaded_at_ >= limits_.settled) run_ = 0;
    ++run_;
    return Decision{delay_for(run_), run_, std::has_single_bit(run_)};
}

void ReloadPacing::reloaded() { loaded_at_ = clock_(); }

std::chrono::milliseconds ReloadPacing::delay_for(std::size_t in_a_row) const {
    auto delay = limits_.first;
    // Doubling stops at the ceiling, long before the count could overflow a shift.
    for (std::size_t i = 1; i < in_a_row && delay < limits_.longest; ++i) delay *= 2;
    return std::min(delay, limits_.longest);
}

}  // namespace trelvo::desktop
