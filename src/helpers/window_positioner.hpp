#pragma once
// Where the window `main` belongs: centred under the tray icon `tray`, its top
// edge on the icon's bottom edge, kept inside the available area of the
// monitor that holds the icon; in physical pixels, sizes scaled by the monitor
// under the pointer. Every failure is logged here and answered with fixed
// coordinates.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/geometry.hpp"

namespace trelvo::helpers {

// Why no monitor could be chosen.
struct MonitorError {
    enum class Kind { NoActiveMonitor, Other };
    Kind kind = Kind::NoActiveMonitor;
    Error error;  // for Other: the framework's error

    static MonitorError no_active_monitor() { return {Kind::NoActiveMonitor, {}}; }
    static MonitorError other(const Error& cause) { return {Kind::Other, Error(cause.display())}; }
    // "NoActiveMonitor" or "Other(<message>)".
    std::string debug() const;
};

// The monitor under the pointer, else the primary monitor.
std::expected<desktop::Monitor, MonitorError> get_active_monitor(const desktop::AppHandle& app);

// The primary monitor; the framework's failures are logged and give none.
std::optional<desktop::Monitor> get_primary_monitor(const desktop::AppHandle& app);

// Physical (x, y) for the window's top-left corner. `size` is the window's
// size in logical pixels; without it the window's current outer size is used.
// Looking the icon up also makes a shown window follow it when it moves.
std::pair<double, double> get_coordinates(const desktop::AppHandle& app, std::optional<desktop::LogicalSize> size);

// Runs `then` once the tray icon `tray` has its place on screen, however late
// (see desktop::Tray::when_placed); at once without an icon. Never blocks:
// placing the window under an icon the tray host has not shown yet goes in
// `then`.
void when_tray_placed(const desktop::AppHandle& app, std::function<void()> then);

// The monitor the window goes on: the one holding the tray icon, else the one
// under the pointer, else the primary one. Looked up quietly.
std::optional<desktop::Monitor> placement_monitor(const desktop::AppHandle& app);

// What a window on the monitor may cover: its work area, else all of it;
// none for a monitor of no size (nothing known to keep inside).
std::optional<desktop::PhysicalArea> usable_area(const desktop::Monitor& monitor);

// Moves a window of the given physical size at (x, y) as little as needed to
// lie on the monitor, inside its available area. Only a window that would run
// off the area's bottom is moved up, so its top stays on the tray icon's
// bottom edge even where the icon's panel reserves more than the icon. A
// window wider than the area starts at its left edge; one taller than it
// stays on the monitor's top.
std::pair<double, double> keep_inside(std::pair<double, double> coordinates, double width, double height,
                                      const desktop::Monitor& monitor);

// A coordinate as a window position: nearest whole number (halves away from
// zero), clamped to 32 bits; a value that is not a number becomes 0.
int32_t to_position_coordinate(double value);
desktop::PhysicalPosition<int32_t> to_position(std::pair<double, double> coordinates);

}  // namespace trelvo::helpers
