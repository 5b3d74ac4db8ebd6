#pragma once
// Named events (both directions between native code and the page), window
// events and run events of the event loop.

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/geometry.hpp"

namespace trelvo::desktop {

using EventId = uint32_t;

// One named event; `payload` is JSON text ("null" when the sender gave none).
struct Event {
    EventId id = 0;  // the listener's id
    std::string name;
    std::string payload = "null";
};

// Native listeners are called on the main thread.
using EventHandler = std::function<void(const Event&)>;

enum class WindowEventKind {
    FocusGained,
    FocusLost,
    Moved,
    Resized,
    ScaleFactorChanged,
    CloseRequested,
};

struct WindowEvent {
    WindowEventKind kind;
    PhysicalPosition<int32_t> position{};  // Moved
    PhysicalSize<uint32_t> size{};         // Resized
    double scale_factor = 1.0;             // ScaleFactorChanged
};

// Called on the main thread for every event of the window.
using WindowEventHandler = std::function<void(const WindowEvent&)>;

enum class RunEvent {
    Ready,          // the configured windows exist and the setup hook has run
    Exit,           // the event loop is about to end
};

const char* to_string(RunEvent event);
const char* to_string(WindowEventKind kind);

}  // namespace trelvo::desktop
