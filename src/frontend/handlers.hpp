#pragma once
// The reminder display: pops the window `main` up under the tray icon.

#include <memory>
#include <mutex>

#include "desktop/app_handle.hpp"

namespace trelvo::frontend::handlers {

class IconHandler {
public:
    // Places `main` under the tray icon, shows it and gives it the focus.
    // Failures are logged; a failed placement leaves the window hidden.
    void display_reminder(const desktop::AppHandle& app) const;

    // The same once the tray icon has its place on screen, at once when it
    // has: the window is never shown before it is under the icon. Reminders
    // asked for while one waits are that one. Never blocks.
    void remind(const desktop::AppHandle& app);

private:
    std::mutex mutex_;
    // Alive while a reminder waits for the icon's place: held by the wait
    // itself, so a wait dropped unrun (its icon gone) is no longer waiting.
    std::weak_ptr<void> waiting_;
};

// The process-wide handler, created on first use and never destroyed.
IconHandler& icon_handler();

}  // namespace trelvo::frontend::handlers
