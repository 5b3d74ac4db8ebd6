#pragma once
// Between Qt's logical coordinates and physical pixels. Qt keeps each
// screen's top-left corner in device pixels and scales sizes, so a point maps
// through the screen it lies on: physical = origin + (logical - origin) * ratio.
// What the window system says in device pixels itself is in native_window.hpp.

#include <QPoint>
#include <QPointF>
#include <QScreen>
#include <QWindow>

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

}  // namespace trelvo::desktop::qt
