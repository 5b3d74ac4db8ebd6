/*
 * Turns each renderer end into a Decision built from a RepeatRun's pause and repeat note.
 */
#include "desktop/reload_pacing.hpp"

namespace trelvo::desktop {

ReloadPacing::ReloadPacing(Limits limits, Clock clock)
    : limits_(limits),
      run_(RepeatRun::Records{.at_doubling = true}, RepeatRun::Pauses{limits.first, limits.longest}, std::move(clock)) {}

ReloadPacing::Decision ReloadPacing::renderer_ended() {
    // A page that stayed up `settled` since its last load closes the run before this end is
    // counted.
    if (loaded_at_ && run_.now() - *loaded_at_ >= limits_.settled) run_.end();
    const auto note = run_.repeat();
    return Decision{run_.pause(), note.in_a_row, note.write};
}

void ReloadPacing::reloaded() { loaded_at_ = run_.now(); }

}  // namespace trelvo::desktop
