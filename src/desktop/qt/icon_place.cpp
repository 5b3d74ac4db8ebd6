#include "desktop/qt/icon_place.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <vector>

#include "desktop/qt/screens.hpp"

namespace trelvo::desktop::qt {
namespace {

bool on_a_screen(const PhysicalArea& a) {
    return a.size.width > 0 && a.size.height > 0 &&
           screen_at_physical(a.position.x + a.size.width / 2.0, a.position.y + a.size.height / 2.0) != nullptr;
}

Rect to_rect(const PhysicalArea& a) { return Rect{a.position, a.size}; }

// Qt's geometry, where the desktop has no native answer.
std::optional<Rect> toolkit_rect(const QSystemTrayIcon* icon) {
    const QRect g = icon->geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    QScreen* s = QGuiApplication::screenAt(g.center());
    if (s == nullptr) return std::nullopt;
    const double ratio = s->devicePixelRatio();
    auto p = to_physical(QPointF(g.topLeft()));
    return Rect{PhysicalPosition<int32_t>{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))},
                PhysicalSize<uint32_t>{static_cast<uint32_t>(std::lround(g.width() * ratio)),
                                       static_cast<uint32_t>(std::lround(g.height() * ratio))}};
}

}  // namespace

// Qt reports the icon's geometry as its window's, so the two match.
QWidget* icon_window(const QSystemTrayIcon* icon) {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys") || w->objectName() == QStringLiteral("QSystemTrayIconSys")) found.push_back(w);
    }
    if (found.size() == 1) return found.front();
    const QRect g = icon->geometry();
    for (QWidget* w : found) {
        if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) == g) return w;
    }
    return nullptr;
}

// Before a tray host embeds the icon, Qt reports its unembedded window at
// (0, 0); that is no place on the tray, so only an embedded, shown window counts.
IconPlace icon_place(const QSystemTrayIcon* icon) {
    if (icon == nullptr || !icon->isVisible()) return {};
    if (QWidget* w = icon_window(icon); w != nullptr && w->internalWinId() != 0) {
        if (auto native = native_window(w->internalWinId())) {
            if (native->embedded && native->viewable && on_a_screen(native->area)) return {to_rect(native->area), 0};
            return {std::nullopt, w->internalWinId()};
        }
    }
    return {toolkit_rect(icon), 0};
}

}  // namespace trelvo::desktop::qt
