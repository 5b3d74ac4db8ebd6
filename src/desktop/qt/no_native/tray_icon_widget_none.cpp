// No widget of ours holds a tray icon: the desktop draws it.

#include "desktop/qt/tray_icon_widget.hpp"

namespace trelvo::desktop::qt {

bool is_tray_icon_widget(const QWidget*) { return false; }

}  // namespace trelvo::desktop::qt
