#pragma once
// The reminder display: pops the window `main` up under the tray icon.

#include "desktop/app_handle.hpp"

namespace trelvo::frontend::handlers {

class IconHandler {
public:
    // Places `main` under the tray icon, shows it and gives it the focus.
    // Failures are logged; a failed placement leaves the window hidden.
    void display_reminder(const desktop::AppHandle& app) const;
};

// The process-wide handler, created on first use and never destroyed.
IconHandler& icon_handler();

}  // namespace trelvo::frontend::handlers
