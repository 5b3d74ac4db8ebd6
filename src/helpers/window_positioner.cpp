/*
 * Works out where the window main goes under the tray icon, in physical pixels. It finds a
 * monitor, the window size and the icon's rectangle, centres the window below the icon and clamps
 * it into the monitor's usable area. get_coordinates also registers a move handler on the tray, so
 * a visible window is placed again when the icon moves. Failures are logged and give fixed
 * fallback coordinates rather than errors, and to_position rounds and clamps the doubles into
 * int32 pixels.
 */
#include "helpers/window_positioner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "base/float_text.hpp"
#include "log/log.hpp"

namespace trelvo::helpers {
namespace {

constexpr const char* kTarget = "trelvo_lib::helpers::window_positioner";

struct PhysicalRect {
    // All four are physical pixels, kept as doubles so scaled logical values keep their fractions.
    double x, y, width, height;
};

PhysicalRect to_physical(const desktop::Rect& rect, double scale) {
    PhysicalRect out{};
    if (const auto* p = std::get_if<desktop::PhysicalPosition<int32_t>>(&rect.position)) {
        out.x = p->x;
        out.y = p->y;
    } else {
        const auto& l = std::get<desktop::LogicalPosition>(rect.position);
        // Logical values are multiplied by the scale factor; x 100 at scale 2 gives 200.
        out.x = l.x * scale;
        out.y = l.y * scale;
    }
    if (const auto* s = std::get_if<desktop::PhysicalSize<uint32_t>>(&rect.size)) {
        out.width = s->width;
        out.height = s->height;
    } else {
        const auto& l = std::get<desktop::LogicalSize>(rect.size);
        out.width = l.width * scale;
        out.height = l.height * scale;
    }
    return out;
}

// The icon's centre, on a monitor if one holds it.
std::optional<desktop::Monitor> monitor_at(const desktop::AppHandle& app, const PhysicalRect& r) {
    // The centre decides which monitor holds a rectangle spanning two of them.
    auto found = app.monitor_from_point(r.x + r.width * 0.5, r.y + r.height * 0.5);
    // A lookup error and no monitor at that point both give nullopt.
    return found ? *found : std::nullopt;
}

// Every failure here returns nullopt without logging, unlike the same steps in get_coordinates.
std::optional<PhysicalRect> quiet_tray_rect(const desktop::AppHandle& app, double scale) {
    auto tray = app.get_tray_by_id("tray");
    if (!tray) return std::nullopt;
    auto rect = tray->rect();
    // Gives up both on an error and when the tray has no rectangle yet.
    if (!rect || !*rect) return std::nullopt;
    return to_physical(**rect, scale);
}

// A shown window goes under the icon again when the icon moves; a hidden one
// is placed when it is next shown.
void place_again(const desktop::AppHandle& app) {
    auto window = app.get_window("main");
    if (!window) return;
    // A failed visibility query counts as hidden.
    if (auto visible = window->is_visible(); !visible || !*visible) return;
    TLOG_DEBUG(kTarget, "Tray icon moved, placing the window under it again");
    auto position = to_position(get_coordinates(app, std::nullopt));
    if (auto placed = window->set_position(position); !placed) {
        TLOG_ERROR(kTarget, "Failed to set window position: {}", placed.error().debug());
    }
}

void follow_tray_icon(const desktop::AppHandle& app, const desktop::Tray& tray) {
    // The application holds the icon, which holds this handler.
    tray.on_moved([weak = desktop::WeakAppHandle(app)] {
        if (auto app = weak.lock()) place_again(*app);
    });
}

}  // namespace

std::string MonitorError::debug() const {
    if (kind == Kind::NoActiveMonitor) return "NoActiveMonitor";
    // Any other error carries its display text, as Other(text).
    return "Other(" + error.display() + ")";
}

std::optional<desktop::Monitor> get_primary_monitor(const desktop::AppHandle& app) {
    auto primary = app.primary_monitor();
    if (!primary) {
        TLOG_DEBUG(kTarget, "Primary monitor not found: {}", primary.error().debug());
        return std::nullopt;
    }
    // A missing primary monitor is logged, and nullopt is returned.
    if (!*primary) TLOG_DEBUG(kTarget, "Primary monitor not found");
    return *primary;
}

std::expected<desktop::Monitor, MonitorError> get_active_monitor(const desktop::AppHandle& app) {
    // The cursor comes in physical pixels of the primary monitor's scale.
    double divisor = 1.0;
    // Stays 1.0 when the primary monitor cannot be read, so the cursor is used unscaled.
    if (auto primary = app.primary_monitor(); primary && *primary) divisor = (*primary)->scale_factor;

    double px = 0.0;
    double py = 0.0;
    if (auto cursor = app.cursor_position()) {
        // Example: cursor at (3000, 1200) with scale 2 is looked up at (1500, 600).
        px = cursor->x / divisor;
        py = cursor->y / divisor;
    } else {
        // Without a cursor the lookup uses the point (0, 0).
        TLOG_ERROR(kTarget, "Failed to get cursor position: {}", cursor.error().debug());
    }

    auto found = app.monitor_from_point(px, py);
    if (!found) {
        TLOG_ERROR(kTarget, "An unexpected error occurred: {}", found.error().debug());
        // A failed lookup is an error; a lookup that finds no monitor falls back to the primary
        // monitor below.
        return std::unexpected(MonitorError::other(found.error()));
    }
    if (*found) return **found;

    TLOG_DEBUG(kTarget, "Could not get monitor from coordinates ({}, {})", float_text(px), float_text(py));
    if (auto primary = get_primary_monitor(app)) return *primary;
    TLOG_ERROR(kTarget, "No primary monitor found");
    return std::unexpected(MonitorError::no_active_monitor());
}

void when_tray_placed(const desktop::AppHandle& app, std::function<void()> then) {
    // With a tray, the callback is handed to when_placed; without one it runs at once, on the
    // caller's thread.
    if (auto tray = app.get_tray_by_id("tray")) return tray->when_placed(std::move(then));
    then();
}

// Tries the monitor under the icon's centre, then the one under the cursor, then the primary;
// nullopt only when all three fail.
std::optional<desktop::Monitor> placement_monitor(const desktop::AppHandle& app) {
    double scale = 1.0;
    if (auto primary = app.primary_monitor(); primary && *primary) scale = (*primary)->scale_factor;
    if (auto r = quiet_tray_rect(app, scale)) {
        if (auto m = monitor_at(app, *r)) return m;
    }
    if (auto cursor = app.cursor_position()) {
        if (auto found = app.monitor_from_point(cursor->x / scale, cursor->y / scale); found && *found) return *found;
    }
    if (auto primary = app.primary_monitor(); primary && *primary) return *primary;
    return std::nullopt;
}

std::optional<desktop::PhysicalArea> usable_area(const desktop::Monitor& monitor) {
    auto empty = [](const desktop::PhysicalArea& a) { return a.size.width == 0 || a.size.height == 0; };
    // A work area with zero width or height is passed over for the whole monitor, and a whole
    // monitor of zero size gives nullopt.
    if (monitor.work_area && !empty(*monitor.work_area)) return *monitor.work_area;
    const desktop::PhysicalArea whole{monitor.position, monitor.size};
    if (empty(whole)) return std::nullopt;
    return whole;
}

std::pair<double, double> keep_inside(std::pair<double, double> coordinates, double width, double height,
                                      const desktop::Monitor& monitor) {
    const auto area = usable_area(monitor);
    if (!area) return coordinates;
    const double left = area->position.x;
    const double right = left + area->size.width;
    // The top bound is the smaller y of the work area and the monitor, so the window may rise into
    // the strip above the work area.
    const double top = std::min<double>(area->position.y, monitor.position.y);
    const double bottom = area->position.y + static_cast<double>(area->size.height);
    // min is applied before max, so a window wider than the area sticks to the left edge; with
    // area 0 to 1440, width 400 and x 1200, x becomes 1040.
    return {std::max(left, std::min(coordinates.first, right - width)),
            std::max(top, std::min(coordinates.second, bottom - height))};
}

std::pair<double, double> get_coordinates(const desktop::AppHandle& app, std::optional<desktop::LogicalSize> size) {
    auto monitor = get_active_monitor(app);
    if (!monitor) {
        TLOG_ERROR(kTarget, "Failed to get active monitor: {}", monitor.error().debug());
        // Failures give (0, 0), except a failed window-size query, which gives (1, 1).
        return {0.0, 0.0};
    }
    const double scale = monitor->scale_factor;

    auto window = app.get_window("main");
    if (!window) {
        TLOG_ERROR(kTarget, "Failed to get window");
        return {0.0, 0.0};
    }

    double window_width = 0.0;
    double window_height = 0.0;
    if (size) {
        // A size passed in is logical and scaled by the active monitor's factor; otherwise the
        // window's outer size is used as it is.
        window_width = size->width * scale;
        window_height = size->height * scale;
    } else if (auto outer = window->outer_size()) {
        window_width = outer->width;
        window_height = outer->height;
    } else {
        TLOG_ERROR(kTarget, "Failed to get window size: {}", outer.error().debug());
        return {1.0, 1.0};
    }

    auto tray = app.get_tray_by_id("tray");
    if (!tray) {
        TLOG_ERROR(kTarget, "Failed to get tray by id");
        return {0.0, 0.0};
    }
    // The move handler is registered on each call, before the rectangle is read.
    follow_tray_icon(app, *tray);
    auto rect = tray->rect();
    if (!rect) {
        TLOG_ERROR(kTarget, "An error occurred: {}", rect.error().debug());
        return {0.0, 0.0};
    }
    if (!*rect) {
        TLOG_DEBUG(kTarget, "No rectangle found.");
        return {0.0, 0.0};
    }

    const PhysicalRect r = to_physical(**rect, scale);
    // Example: icon at x 1000, width 40, y 0, height 24, window width 400: x is 1000 + 20 - 200 =
    // 820 and y is 24.
    const std::pair<double, double> centred{r.x + r.width * 0.5 - window_width * 0.5, r.y + r.height};
    // Centred under an icon near the screen's edge, the window would hang off it.
    return keep_inside(centred, window_width, window_height, monitor_at(app, r).value_or(*monitor));
}

int32_t to_position_coordinate(double value) {
    // NaN maps to 0, and values beyond the int32 range clamp to its ends.
    if (std::isnan(value)) return 0;
    // std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

desktop::PhysicalPosition<int32_t> to_position(std::pair<double, double> coordinates) {
    return {to_position_coordinate(coordinates.first), to_position_coordinate(coordinates.second)};
}

}  // namespace trelvo::helpers
