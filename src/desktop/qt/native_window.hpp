#pragma once
// What the window system itself says about, and does to, one of our windows,
// in device pixels, where Qt's logical pixels cannot say it. Each window
// system has its own implementation beside this header; where there is none,
// every answer is "cannot say" (none, or false) and callers go on with Qt's.

#include <QWindow>

#include <optional>

#include "desktop/geometry.hpp"

namespace trelvo::desktop::qt {

// A window as the window system has it, in device pixels.
struct NativeWindow {
    PhysicalArea area;      // relative to the root window
    bool embedded = false;  // a child of another client's window (a tray host), not of the root
    bool viewable = false;  // mapped, and so are all its ancestors
};

// None when the window system cannot say, or when the window is gone.
std::optional<NativeWindow> native_window(WId id);
// Moves a top-level window to a device-pixel position; false when it cannot.
bool move_native(WId id, PhysicalPosition<int32_t> position);
// Makes the window system fill what a window newly exposes (when it grows)
// with transparent pixels until its owner draws there; false when it cannot.
bool clear_native_background(WId id);
// Whether a window with an alpha channel shows only transparent pixels from
// device-pixel row `from` down to its bottom, as the window system holds its
// contents; none without an alpha channel, or when it cannot be read.
std::optional<bool> native_clear_below(WId id, int from);
// Holds what a window shows to its top-left `size` (device pixels) through its
// bounding shape, which window managers give the frame around it too; none
// lets it show whole again. False when the window system cannot clip.
bool clip_native(WId id, std::optional<PhysicalSize<uint32_t>> size);

}  // namespace trelvo::desktop::qt
