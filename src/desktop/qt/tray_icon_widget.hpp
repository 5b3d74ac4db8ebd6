#pragma once
// Whether a top-level widget is the one the toolkit shows a tray icon in.
// Only where a tray host embeds the icon's own window does such a widget
// exist; elsewhere the desktop draws the icon and the answer is always no.

#include <QWidget>

namespace trelvo::desktop::qt {

bool is_tray_icon_widget(const QWidget* widget);

}  // namespace trelvo::desktop::qt
