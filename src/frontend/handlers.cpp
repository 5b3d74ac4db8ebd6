/*
 * Shows the window main under the tray icon as a reminder, either at once or after the tray is
 * placed. A weak pointer guarded by a mutex keeps at most one wait pending, and one process-wide
 * instance serves all callers.
 */
#include "frontend/handlers.hpp"

#include "helpers/window_positioner.hpp"
#include "log/log.hpp"

namespace trelvo::frontend::handlers {
namespace {
constexpr const char* kTarget = "trelvo_lib::frontend::handlers";
}

void IconHandler::display_reminder(const desktop::AppHandle& app) const {
    auto window = app.get_window("main");
    if (!window) {
        TLOG_ERROR(kTarget, "Failed to get window");
        return;
    }
    auto position = helpers::to_position(helpers::get_coordinates(app, std::nullopt));
    if (auto placed = window->set_position(position); !placed) {
        TLOG_ERROR(kTarget, "Failed to set window position: {}", placed.error().debug());
        return;
    }
    if (auto shown = window->show(); !shown) {
        TLOG_ERROR(kTarget, "Failed to show window: {}", shown.error().debug());
    }
    // Focus is attempted even when showing failed; each failure is only logged.
    if (auto focused = window->set_focus(); !focused) {
        TLOG_ERROR(kTarget, "Failed to set focus to window: {}", focused.error().debug());
    }
}

void IconHandler::remind(const desktop::AppHandle& app) {
    auto waiting = std::make_shared<bool>(true);
    {
        std::lock_guard lock(mutex_);
        // A live pointer means a wait is already pending; this request joins it and returns.
        if (!waiting_.expired()) return;
        waiting_ = waiting;
    }
    // The callback holds the application only weakly, so a pending wait never keeps it alive; if
    // it is gone, the reminder is skipped.
    helpers::when_tray_placed(app, [this, waiting, weak = desktop::WeakAppHandle(app)] {
        if (auto live = weak.lock()) display_reminder(*live);
    });
}

IconHandler& icon_handler() {
    // Leaked on purpose: detached tasks may still reach it while the process ends.
    static IconHandler* const instance = new IconHandler();
    return *instance;
}

}  // namespace trelvo::frontend::handlers
