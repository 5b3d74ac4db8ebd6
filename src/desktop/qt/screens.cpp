#include "desktop/qt/screens.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trelvo::desktop::qt {
namespace {

uint32_t scaled(int length, double ratio) { return static_cast<uint32_t>(std::lround(std::max(0, length) * ratio)); }

// The screen's available area (without panels and docks) in physical pixels.
PhysicalArea work_area(const QScreen* screen) {
    const QRect g = screen->geometry();
    const QRect a = screen->availableGeometry();
    const double ratio = screen->devicePixelRatio();
    return {{physical_of(a.x(), g.x(), ratio), physical_of(a.y(), g.y(), ratio)},
            {scaled(a.width(), ratio), scaled(a.height(), ratio)}};
}

}  // namespace

Monitor to_monitor(const QScreen* screen) {
    const QRect g = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    Monitor m;
    if (!screen->name().isEmpty()) m.name = screen->name().toStdString();
    m.position = {g.x(), g.y()};
    m.size = {scaled(g.width(), ratio), scaled(g.height(), ratio)};
    m.scale_factor = ratio;
    m.work_area = work_area(screen);
    return m;
}

QScreen* screen_at_physical(double x, double y) {
    for (QScreen* s : QGuiApplication::screens()) {
        Monitor m = to_monitor(s);
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width) &&
            y < m.position.y + static_cast<double>(m.size.height)) {
            return s;
        }
    }
    return nullptr;
}

QPointF to_logical(double x, double y) {
    QScreen* s = screen_at_physical(x, y);
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    if (s == nullptr) return {x, y};
    const QPointF origin = s->geometry().topLeft();
    const double ratio = s->devicePixelRatio();
    return origin + (QPointF(x, y) - origin) / ratio;
}

PhysicalPosition<double> to_physical(QPointF logical) {
    QScreen* s = QGuiApplication::screenAt(logical.toPoint());
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    if (s == nullptr) return {logical.x(), logical.y()};
    const QPointF origin = s->geometry().topLeft();
    const QPointF p = origin + (logical - origin) * s->devicePixelRatio();
    return {p.x(), p.y()};
}

LogicalMove logical_move_to(PhysicalPosition<int32_t> physical) {
    QScreen* s = screen_at_physical(physical.x, physical.y);
    if (s == nullptr) s = QGuiApplication::primaryScreen();
    if (s == nullptr) return {physical.x, physical.y, true};
    const QPoint origin = s->geometry().topLeft();
    return logical_move(physical, {origin.x(), origin.y()}, s->devicePixelRatio());
}

}  // namespace trelvo::desktop::qt
