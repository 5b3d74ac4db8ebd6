/*
 * Command handlers for the webview plugin; each one but the listing finds its target window from
 * the call's arguments, then answers with that window's inner position or size, or toggles its
 * developer tools.
 */
#include "desktop/qt/command_handlers.hpp"

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Result<Json> webview_get_all(const Args&, FrameworkCall& c) {
    Json out = Json::array();
    // One entry per window the runtime holds, with the same window label under both label and
    // windowLabel.
    for (const auto& w : c.runtime.windows()) out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    return out;
}

Result<Json> webview_position(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    return value(w->inner_position());
}

Result<Json> webview_size(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    return value(w->inner_size());
}

Result<Json> webview_toggle_devtools(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    return done(w->toggle_devtools());
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
