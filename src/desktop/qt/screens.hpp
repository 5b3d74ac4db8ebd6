#pragma once
// Between Qt's logical coordinates and physical pixels. Qt keeps each
// screen's top-left corner in device pixels and scales sizes, so a point maps
// through the screen it lies on: physical = origin + (logical - origin) * ratio.
// On X11, device pixels are the X server's own coordinates, which the native
// helpers below read and set directly.

#include <QPoint>
#include <QPointF>
#include <QScreen>
#include <QWindow>

#include <optional>

#include "desktop/geometry.hpp"
#include "desktop/qt/device_pixels.hpp"

namespace trelvo::desktop::qt {

Monitor to_monitor(const QScreen* screen);
// The screen whose physical area holds the point; nullptr when none does.
QScreen* screen_at_physical(double x, double y);
QPointF to_logical(double x, double y);
PhysicalPosition<double> to_physical(QPointF logical);
// The whole logical position Qt is given for a physical one, on the screen
// that holds it (else the primary screen).
LogicalMove logical_move_to(PhysicalPosition<int32_t> physical);

// An X window as the X server has it, in device pixels.
struct NativeWindow {
    PhysicalArea area;      // relative to the root window
    bool embedded = false;  // a child of another client's window (a tray host), not of the root
    bool viewable = false;  // mapped, and so are all its ancestors
};

// None off X11, or when the window is gone.
std::optional<NativeWindow> native_window(WId id);
// Moves a top-level window to a device-pixel position; false off X11.
bool move_native(WId id, PhysicalPosition<int32_t> position);
// Makes the X server fill what a window newly exposes (when it grows) with
// transparent pixels until its owner draws there; false off X11.
bool clear_native_background(WId id);
// Whether a window with an alpha channel shows only transparent pixels from
// device-pixel row `from` down to its bottom, as the X server holds its
// contents; none off X11, without an alpha channel, or when it cannot be read.
std::optional<bool> native_clear_below(WId id, int from);
// Holds what a window shows to its top-left `size` (device pixels) through its
// bounding shape, which window managers give the frame around it too; none
// lets it show whole again. False off X11 or without the shape extension.
bool clip_native(WId id, std::optional<PhysicalSize<uint32_t>> size);

}  // namespace trelvo::desktop::qt
