#pragma once
// Where the window `main` belongs: centred under the tray icon `tray`, its top
// edge on the icon's bottom edge, in physical pixels of the monitor under the
// pointer. Every failure is logged here and answered with fixed coordinates.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "desktop/app_handle.hpp"
#include "desktop/geometry.hpp"
#include "lib/error.hpp"

namespace trelvo::helpers::window_positioner {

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

// Physical (x, y) for the window's top-left corner. `width` is the window's
// width in logical pixels; without it the window's current outer width is used.
std::pair<double, double> get_coordinates(const desktop::AppHandle& app, std::optional<double> width);

// A coordinate as a window position: nearest whole number (halves away from
// zero), clamped to 32 bits; a value that is not a number becomes 0.
int32_t to_position_coordinate(double value);
desktop::PhysicalPosition<int32_t> to_position(std::pair<double, double> coordinates);

}  // namespace trelvo::helpers::window_positioner
