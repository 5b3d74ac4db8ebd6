// The toolkit's X11 tray shows each icon in a widget of its own, which a tray
// host embeds over the system-tray protocol.

#include <QString>

#include "desktop/qt/tray_icon_widget.hpp"

namespace trelvo::desktop::qt {

bool is_tray_icon_widget(const QWidget* widget) {
    return widget->inherits("QSystemTrayIconSys") || widget->objectName() == QStringLiteral("QSystemTrayIconSys");
}

}  // namespace trelvo::desktop::qt
