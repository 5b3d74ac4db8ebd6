#pragma once
// Sizing the window `main` to what the page asks for, then placing it under
// the tray icon and telling the page the current appearance.

#include "desktop/app_handle.hpp"

namespace trelvo::helpers {

// Width and height in logical pixels, bounded by the available area of the
// monitor the window goes on; sizes that are not positive are refused. Never
// fails: each failed step is logged, and the event "is_dark_themed" is sent
// whatever happened.
void resize_window(const desktop::AppHandle& app, double width, double height);

// Scale-factor changes are not followed on this platform; logs that once.
void listen_for_scale_factor_changes(const desktop::AppHandle& app);

}  // namespace trelvo::helpers
