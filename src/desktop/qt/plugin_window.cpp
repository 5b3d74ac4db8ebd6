/*
 * Command handlers for the window plugin, which answer questions about windows, monitors and the
 * cursor or ask a window to change state. Monitor and cursor questions go to the runtime, which
 * reads the screens on the main thread. Per-window commands first find the target window from the
 * arguments. Most of them are stamped out by WINDOW_QUERY over with_window. They read the
 * QtWindow, its Qt view's state and flags, or the config the window was made from.
 */
#include "desktop/qt/command_handlers.hpp"

#include <QPalette>
#include <QScreen>

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Result<Json> window_available_monitors(const Args&, FrameworkCall& c) {
    TRY(monitors, c.runtime.available_monitors());
    Json out = Json::array();
    for (const auto& m : monitors) out.push_back(to_json(m));
    return out;
}

Result<Json> window_current_monitor(const Args& args, FrameworkCall& c) {
    TRY(w, target_window(args, c));
    QScreen* s = w->view()->screen();
    // A view that is not on a screen gives null, not an error.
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
    // x and y are physical coordinates; the runtime finds the screen under them on the main
    // thread.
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
    // Lightness runs from 0 to 255, so a window colour of lightness 40 reads as dark and one of
    // 200 as light.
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

// Each use defines a handler named fn whose body evaluates expr with the window bound to w; the
// lambda captures nothing, so expr can use only w.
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

}  // namespace commands

}  // namespace trelvo::desktop::qt
