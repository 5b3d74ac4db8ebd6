#pragma once
// A window's desktop-space behaviour bits, with the values the program sets.
// The desktop layer keeps the bits as written and applies those that have an
// equivalent here.

#include <cstdint>

namespace trelvo::platform::collection_behavior {

inline constexpr uint64_t kCanJoinAllSpaces = 0x1;
inline constexpr uint64_t kMoveToActiveSpace = 0x2;
inline constexpr uint64_t kManaged = 0x4;
inline constexpr uint64_t kTransient = 0x8;
inline constexpr uint64_t kStationary = 0x10;
inline constexpr uint64_t kFullScreenAuxiliary = 0x100;

// What the desktop can do for a set of bits.
struct Hints {
    bool on_all_desktops = false;   // shown on every virtual desktop
    bool follow_active_desktop = false;  // shown on the desktop that is active when shown
    bool above_fullscreen = false;  // may be shown over a full-screen window
};

constexpr Hints hints(uint64_t bits) {
    Hints out;
    out.on_all_desktops = (bits & kCanJoinAllSpaces) != 0;
    out.follow_active_desktop = (bits & kMoveToActiveSpace) != 0;
    out.above_fullscreen = (bits & kFullScreenAuxiliary) != 0;
    return out;
}

}  // namespace trelvo::platform::collection_behavior
