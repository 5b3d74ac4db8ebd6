#pragma once
// Screen geometry as the desktop layer reports it. Physical values are device
// pixels; logical values are device pixels divided by the screen's scale factor.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace trelvo::desktop {

template <class T>
struct PhysicalPosition {
    T x{};
    T y{};
    bool operator==(const PhysicalPosition&) const = default;
};

template <class T>
struct PhysicalSize {
    T width{};
    T height{};
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x{};
    double y{};
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width{};
    double height{};
    bool operator==(const LogicalSize&) const = default;
};

using Position = std::variant<PhysicalPosition<int32_t>, LogicalPosition>;
using Size = std::variant<PhysicalSize<uint32_t>, LogicalSize>;

// A rectangle on screen, e.g. where the tray icon sits.
struct Rect {
    Position position;
    Size size;
    bool operator==(const Rect&) const = default;
};

// A rectangle in physical pixels.
struct PhysicalArea {
    PhysicalPosition<int32_t> position;
    PhysicalSize<uint32_t> size;
    bool operator==(const PhysicalArea&) const = default;
};

struct Monitor {
    std::optional<std::string> name;
    PhysicalPosition<int32_t> position;
    PhysicalSize<uint32_t> size;
    double scale_factor = 1.0;
    // The part that windows may cover: the monitor without the desktop's
    // panels and docks. None when the desktop does not tell.
    std::optional<PhysicalArea> work_area = std::nullopt;
    bool operator==(const Monitor&) const = default;
};

}  // namespace trelvo::desktop
