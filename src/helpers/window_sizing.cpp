#include "helpers/window_sizing.hpp"

#include <algorithm>
#include <cmath>

#include "base/float_text.hpp"
#include "helpers/theme_detection.hpp"
#include "helpers/window_positioner.hpp"
#include "log/log.hpp"

namespace trelvo::helpers {
namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::window_sizing";

// The size, cut to what the monitor the window goes on can show; the page's
// content scrolls inside. A size that is not positive is refused.
Result<desktop::LogicalSize> bounded_size(const desktop::AppHandle& app, desktop::LogicalSize size) {
    if (!(size.width > 0 && size.height > 0)) {
        return fail("invalid window size " + float_text(size.width) + "x" + float_text(size.height) +
                    ": width and height must be positive");
    }
    auto monitor = placement_monitor(app);
    if (!monitor || !(monitor->scale_factor > 0)) return size;
    const auto area = usable_area(*monitor);
    if (!area) return size;
    const double most_wide = std::floor(area->size.width / monitor->scale_factor);
    const double most_high = std::floor(area->size.height / monitor->scale_factor);
    desktop::LogicalSize bounded{std::min(size.width, most_wide), std::min(size.height, most_high)};
    if (bounded != size) {
        TLOG_DEBUG(kTarget, "Window size bounded to width: {}, height: {} by the monitor's available area",
                   float_text(bounded.width), float_text(bounded.height));
    }
    return bounded;
}

// Sizes and places the window; returns early on the first failure.
void size_and_place(const desktop::AppHandle& app, double width, double height) {
    auto window = app.get_window("main");
    if (!window) {
        TLOG_ERROR(kTarget, "Failed to get window");
        return;
    }
    auto size = bounded_size(app, {width, height});
    if (!size) {
        TLOG_ERROR(kTarget, "Failed to set window size: {}", size.error().debug());
        return;
    }
    if (auto sized = window->set_size(*size); !sized) {
        TLOG_ERROR(kTarget, "Failed to set window size: {}", sized.error().debug());
        return;
    }
    auto position = to_position(get_coordinates(app, *size));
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

    const bool dark = is_dark_themed();
    // The page only misses one appearance update when this fails; nothing to log.
    desktop::AppHandle emitter = app;
    (void)emitter.emit("is_dark_themed", dark ? "true" : "false");
}

void listen_for_scale_factor_changes(const desktop::AppHandle& /*app*/) {
    TLOG_DEBUG(kTarget, "Listening for scale factor changes is not supported on this platform.");
}

}  // namespace trelvo::helpers
