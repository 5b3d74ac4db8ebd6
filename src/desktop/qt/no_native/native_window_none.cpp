// No window system of ours to ask: every answer is "cannot say", so nothing
// waits for one and Qt's own geometry stands.

#include "desktop/qt/native_window.hpp"

namespace trelvo::desktop::qt {

std::optional<NativeWindow> native_window(WId) { return std::nullopt; }

bool move_native(WId, PhysicalPosition<int32_t>) { return false; }

bool clear_native_background(WId) { return false; }

std::optional<bool> native_clear_below(WId, int) { return std::nullopt; }

bool clip_native(WId, std::optional<PhysicalSize<uint32_t>>) { return false; }

}  // namespace trelvo::desktop::qt
