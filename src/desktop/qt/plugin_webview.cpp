#include "desktop/qt/plugin_support.hpp"

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace {

Result<Json> webview_get_all(const Args&, FrameworkCall& c) {
    Json out = Json::array();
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

}  // namespace

void add_webview_commands(CommandTable& table) {
    table.insert({
        {"plugin:webview|get_all_webviews", now<webview_get_all>},
        {"plugin:webview|internal_toggle_devtools", now<webview_toggle_devtools>},
        {"plugin:webview|webview_position", now<webview_position>},
        {"plugin:webview|webview_size", now<webview_size>},
    });
}

}  // namespace trelvo::desktop::qt
