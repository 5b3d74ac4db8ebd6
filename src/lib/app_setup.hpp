#pragma once
// The main window's behaviour: hidden when it loses the focus, shown on the
// active desktop and beside full-screen windows, no taskbar or dock entry.

#include "base/error.hpp"
#include "desktop/app.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/events.hpp"

namespace trelvo::lib {

// The setup hook: runs once on the main thread before the application is
// reported ready. Always succeeds.
Result<void> app_setup(desktop::App& app);
Result<void> app_setup(const desktop::AppHandle& app);

// The window-event handler of `main`: hides it when it loses the focus.
void hide_on_blur(const desktop::AppHandle& app, const desktop::WindowEvent& event);

}  // namespace trelvo::lib
