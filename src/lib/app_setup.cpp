#include "lib/app_setup.hpp"

#include "helpers/window_sizing.hpp"
#include "log/log.hpp"
#include "platform/activation_policy.hpp"
#include "platform/collection_behavior.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "trelvo_lib";

// Shown on the active desktop instead of switching to the window's old one,
// left in place by the desktop overview, allowed beside full-screen windows.
constexpr uint64_t kMainWindowBehavior = platform::collection_behavior::kMoveToActiveSpace |
                                         platform::collection_behavior::kStationary |
                                         platform::collection_behavior::kFullScreenAuxiliary;

// Registers the blur handler and sets the window's desktop behaviour.
void create_tray(const desktop::AppHandle& app, const desktop::Window& window) {
    // The application holds the window, which holds this handler.
    window.on_window_event([weak = desktop::WeakAppHandle(app)](const desktop::WindowEvent& event) {
        if (auto app = weak.lock()) hide_on_blur(*app, event);
    });
    helpers::listen_for_scale_factor_changes(app);
    // The window always has its native side once created; should reading the
    // bits fail all the same, the behaviour is left as it is.
    if (auto bits = window.collection_behavior()) {
        (void)window.set_collection_behavior(*bits | kMainWindowBehavior);
    }
}

}  // namespace

Result<void> app_setup(desktop::App& app) { return app_setup(app.handle()); }

Result<void> app_setup(const desktop::AppHandle& app) {
    if (auto window = app.get_window("main")) create_tray(app, *window);
    // A refused policy only leaves a taskbar entry; start-up goes on.
    (void)app.set_activation_policy(platform::ActivationPolicy::Accessory);
    return {};
}

void hide_on_blur(const desktop::AppHandle& app, const desktop::WindowEvent& event) {
    if (event.kind != desktop::WindowEventKind::FocusLost) return;
    auto window = app.get_window("main");
    if (!window) return;
    if (auto hidden = window->hide(); !hidden) {
        TLOG_ERROR(kTarget, "Failed to hide window: {}", hidden.error().debug());
    }
}

}  // namespace trelvo::lib
