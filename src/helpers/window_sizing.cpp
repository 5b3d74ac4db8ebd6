#include "helpers/window_sizing.hpp"

#include <cmath>

#include "helpers/theme_detection.hpp"
#include "helpers/window_positioner.hpp"
#include "lib/float_text.hpp"
#include "log/log.hpp"

namespace trelvo::helpers::window_sizing {
namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::window_sizing";

// Sizes and places the window; returns early on the first failure.
void size_and_place(const desktop::AppHandle& app, double width, double height) {
    auto window = app.get_window("main");
    if (!window) {
        TLOG_ERROR(kTarget, "Failed to get window");
        return;
    }
    if (auto sized = window->set_size({width, height}); !sized) {
        TLOG_ERROR(kTarget, "Failed to set window size: {}", sized.error().debug());
        return;
    }
    auto position = window_positioner::to_position(window_positioner::get_coordinates(app, width));
    if (auto placed = window->set_position(position); !placed) {
        TLOG_ERROR(kTarget, "Failed to set window position: {}", placed.error().debug());
    }
}

}  // namespace

void resize_window(const desktop::AppHandle& app, double width, double height) {
    const double w = std::round(width);
    const double h = std::round(height);
    TLOG_DEBUG(kTarget, "Resizing window to width: {}, height: {}", float_text(w), float_text(h));
    size_and_place(app, w, h);

    const bool dark = theme_detection::is_dark_themed();
    // The page only misses one appearance update when this fails; nothing to log.
    desktop::AppHandle emitter = app;
    (void)emitter.emit("is_dark_themed", dark ? "true" : "false");
}

void listen_for_scale_factor_changes(const desktop::AppHandle& /*app*/) {
    TLOG_DEBUG(kTarget, "Listening for scale factor changes is not supported on this platform.");
}

}  // namespace trelvo::helpers::window_sizing
