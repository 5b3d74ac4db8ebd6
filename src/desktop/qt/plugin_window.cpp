#include "desktop/qt/plugin_support.hpp"

#include <QPalette>
#include <QScreen>

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace {

Result<Json> window_available_monitors(const Args&, FrameworkCall& c) {
    TRY(monitors, c.runtime.available_monitors());
    Json out = Json::array();
    for (const auto& m : monitors) out.push_back(to_json(m));
    return out;
}

Result<Json> window_current_monitor(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    QScreen* s = w->view()->screen();
    return s ? to_json(to_monitor(s)) : Json(nullptr);
}

Result<Json> window_cursor_position(const Args&, FrameworkCall& c) {
    TRY(p, c.runtime.cursor_position());
    return Json{{"x", p.x}, {"y", p.y}};
}

Result<Json> window_get_all(const Args&, FrameworkCall& c) {
    Json out = Json::array();
    for (const auto& w : c.runtime.windows()) out.push_back(w->label());
    return out;
}

Result<Json> window_monitor_from_point(const Args& args, FrameworkCall& c) {
    TRY(x, args.number("x"));
    TRY(y, args.number("y"));
    TRY(m, c.runtime.monitor_from_point(x, y));
    return to_json(m);
}

Result<Json> window_primary_monitor(const Args&, FrameworkCall& c) {
    TRY(m, c.runtime.primary_monitor());
    return to_json(m);
}

Result<Json> window_theme(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    const QColor window_color = w->view()->palette().color(QPalette::Window);
    return Json(window_color.lightness() < 128 ? "dark" : "light");
}

Result<Json> window_title(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    return Json(w->view()->windowTitle().toStdString());
}

// Window queries and changes that need nothing but the window.
template <class F>
Result<Json> with_window(const Args& args, FrameworkCall& c, F f) {
    TRY(w, target_window(args, c));
    return f(*w);
}

#define WINDOW_QUERY(fn, expr) \
    Result<Json> fn(const Args& a, FrameworkCall& c) { return with_window(a, c, [](QtWindow& w) -> Result<Json> { return expr; }); }

WINDOW_QUERY(window_inner_position, value(w.inner_position()))
WINDOW_QUERY(window_inner_size, value(w.inner_size()))
WINDOW_QUERY(window_outer_position, value(w.outer_position()))
WINDOW_QUERY(window_outer_size, value(w.outer_size()))
WINDOW_QUERY(window_scale_factor, value(w.scale_factor()))
WINDOW_QUERY(window_is_visible, value(w.is_visible()))
WINDOW_QUERY(window_is_minimized, value(w.is_minimized()))
WINDOW_QUERY(window_is_focused, value(w.is_focused()))
WINDOW_QUERY(window_is_maximized, Json(w.view()->isMaximized()))
WINDOW_QUERY(window_is_fullscreen, Json(w.view()->isFullScreen()))
WINDOW_QUERY(window_is_enabled, Json(w.view()->isEnabled()))
WINDOW_QUERY(window_is_always_on_top, Json(w.view()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
WINDOW_QUERY(window_is_decorated, Json(!w.view()->windowFlags().testFlag(Qt::FramelessWindowHint)))
WINDOW_QUERY(window_is_resizable, Json(w.config().resizable))
WINDOW_QUERY(window_is_maximizable, Json(w.config().maximizable))
WINDOW_QUERY(window_is_minimizable, Json(w.config().minimizable))
WINDOW_QUERY(window_is_closable, Json(w.config().closable))
WINDOW_QUERY(window_toggle_maximize, done(w.toggle_maximize()))
WINDOW_QUERY(window_hide, done(w.hide()))
WINDOW_QUERY(window_show, done(w.show()))
WINDOW_QUERY(window_set_focus, done(w.set_focus()))
WINDOW_QUERY(window_minimize, done(w.minimize()))
WINDOW_QUERY(window_unminimize, done(w.unminimize()))
WINDOW_QUERY(window_start_dragging, done(w.start_dragging()))

}  // namespace

void add_window_commands(CommandTable& table) {
    table.insert({
        {"plugin:window|available_monitors", now<window_available_monitors>},
        {"plugin:window|current_monitor", now<window_current_monitor>},
        {"plugin:window|cursor_position", now<window_cursor_position>},
        {"plugin:window|get_all_windows", now<window_get_all>},
        {"plugin:window|hide", now<window_hide>},
        {"plugin:window|inner_position", now<window_inner_position>},
        {"plugin:window|inner_size", now<window_inner_size>},
        {"plugin:window|internal_toggle_maximize", now<window_toggle_maximize>},
        {"plugin:window|is_always_on_top", now<window_is_always_on_top>},
        {"plugin:window|is_closable", now<window_is_closable>},
        {"plugin:window|is_decorated", now<window_is_decorated>},
        {"plugin:window|is_enabled", now<window_is_enabled>},
        {"plugin:window|is_focused", now<window_is_focused>},
        {"plugin:window|is_fullscreen", now<window_is_fullscreen>},
        {"plugin:window|is_maximizable", now<window_is_maximizable>},
        {"plugin:window|is_maximized", now<window_is_maximized>},
        {"plugin:window|is_minimizable", now<window_is_minimizable>},
        {"plugin:window|is_minimized", now<window_is_minimized>},
        {"plugin:window|is_resizable", now<window_is_resizable>},
        {"plugin:window|is_visible", now<window_is_visible>},
        {"plugin:window|minimize", now<window_minimize>},
        {"plugin:window|monitor_from_point", now<window_monitor_from_point>},
        {"plugin:window|outer_position", now<window_outer_position>},
        {"plugin:window|outer_size", now<window_outer_size>},
        {"plugin:window|primary_monitor", now<window_primary_monitor>},
        {"plugin:window|scale_factor", now<window_scale_factor>},
        {"plugin:window|set_focus", now<window_set_focus>},
        {"plugin:window|show", now<window_show>},
        {"plugin:window|start_dragging", now<window_start_dragging>},
        {"plugin:window|theme", now<window_theme>},
        {"plugin:window|title", now<window_title>},
        {"plugin:window|unminimize", now<window_unminimize>},
    });
}

}  // namespace trelvo::desktop::qt
