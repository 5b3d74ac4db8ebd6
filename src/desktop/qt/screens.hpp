#pragma once
// Between Qt's logical coordinates and physical pixels. Qt keeps each
// screen's top-left corner in device pixels and scales sizes, so a point maps
// through the screen it lies on: physical = origin + (logical - origin) * ratio.

#include <QPoint>
#include <QPointF>
#include <QScreen>

#include "desktop/geometry.hpp"

namespace trelvo::desktop::qt {

Monitor to_monitor(const QScreen* screen);
// The screen whose physical area holds the point; nullptr when none does.
QScreen* screen_at_physical(double x, double y);
QPointF to_logical(double x, double y);
PhysicalPosition<double> to_physical(QPointF logical);

}  // namespace trelvo::desktop::qt
