#pragma once
// Where the toolkit's tray icon is on screen, as the window system has it.

#include <QSystemTrayIcon>
#include <QWidget>

#include <optional>

#include "desktop/geometry.hpp"

namespace trelvo::desktop::qt {

// A rectangle in physical pixels, or none; when a tray host holds the icon's
// window but has not shown it yet, that window's id.
struct IconPlace {
    std::optional<Rect> rect;
    WId pending = 0;
};

IconPlace icon_place(const QSystemTrayIcon* icon);

// The window the toolkit's X11 tray shows this icon in; none where the
// toolkit shows it through the desktop's own service, or before a tray host
// is there.
QWidget* icon_window(const QSystemTrayIcon* icon);

}  // namespace trelvo::desktop::qt
