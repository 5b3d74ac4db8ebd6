/*
 * Declares every handler the framework command table points to, each taking the parsed arguments
 * and the FrameworkCall of the calling page. Handlers returning Result<Json> answer at once and
 * enter the table wrapped in now<...>. The four returning Result<std::optional<Json>> match
 * Command as they are, so they may take call.answer and return nothing to answer later. Each name
 * here is listed once in command_table.cpp, so a new handler is declared here and added there in
 * its sorted place.
 */
#pragma once
// The handlers of the framework's commands, one file per plug-in; the table
// that names them is command_table.cpp.

#include <optional>

#include "desktop/qt/plugin_support.hpp"

namespace trelvo::desktop::qt::commands {

// Listed as plugin:app| followed by the name after app_, all answered at once on the main thread.
Result<Json> app_bundle_type(const Args&, FrameworkCall&);
Result<Json> app_framework_version(const Args&, FrameworkCall&);
Result<Json> app_identifier(const Args&, FrameworkCall&);
Result<Json> app_name(const Args&, FrameworkCall&);
Result<Json> app_version(const Args&, FrameworkCall&);
// Listed as plugin:event|emit, emit_to, listen and unlisten.
Result<Json> event_emit(const Args&, FrameworkCall&);
Result<Json> event_emit_to(const Args&, FrameworkCall&);
Result<Json> event_listen(const Args&, FrameworkCall&);
Result<Json> event_unlisten(const Args&, FrameworkCall&);
// These four are the table's only RunsOn::Worker entries; an empty optional from them means
// call.answer was taken and is filled later.
Result<std::optional<Json>> fs_read_file(const Args&, FrameworkCall&);
Result<std::optional<Json>> image_from_bytes(const Args&, FrameworkCall&);
Result<std::optional<Json>> image_new(const Args&, FrameworkCall&);
Result<std::optional<Json>> image_rgba(const Args&, FrameworkCall&);
// Unlike the other image handlers, image_size answers at once and runs on the main thread.
Result<Json> image_size(const Args&, FrameworkCall&);
// Each is listed as plugin:path| followed by its name after path_.
Result<Json> path_basename(const Args&, FrameworkCall&);
Result<Json> path_dirname(const Args&, FrameworkCall&);
Result<Json> path_extname(const Args&, FrameworkCall&);
Result<Json> path_is_absolute(const Args&, FrameworkCall&);
Result<Json> path_join(const Args&, FrameworkCall&);
Result<Json> path_normalize(const Args&, FrameworkCall&);
Result<Json> path_resolve(const Args&, FrameworkCall&);
Result<Json> path_resolve_directory(const Args&, FrameworkCall&);
// Listed as plugin:resources|close.
Result<Json> resources_close(const Args&, FrameworkCall&);
// Listed as plugin:shell|open.
Result<Json> shell_open(const Args&, FrameworkCall&);
// Each maps onto plugin:tray| followed by its name with the tray_ prefix dropped.
Result<Json> tray_get_by_id(const Args&, FrameworkCall&);
Result<Json> tray_new(const Args&, FrameworkCall&);
Result<Json> tray_remove_by_id(const Args&, FrameworkCall&);
Result<Json> tray_set_action(const Args&, FrameworkCall&);
Result<Json> tray_set_icon(const Args&, FrameworkCall&);
Result<Json> tray_set_icon_as_template(const Args&, FrameworkCall&);
Result<Json> tray_set_menu(const Args&, FrameworkCall&);
Result<Json> tray_set_show_menu_on_left_click(const Args&, FrameworkCall&);
Result<Json> tray_set_temp_dir_path(const Args&, FrameworkCall&);
Result<Json> tray_set_title(const Args&, FrameworkCall&);
Result<Json> tray_set_tooltip(const Args&, FrameworkCall&);
Result<Json> tray_set_visible(const Args&, FrameworkCall&);
// Two table names differ from these: webview_get_all is plugin:webview|get_all_webviews and
// webview_toggle_devtools is plugin:webview|internal_toggle_devtools.
Result<Json> webview_get_all(const Args&, FrameworkCall&);
Result<Json> webview_toggle_devtools(const Args&, FrameworkCall&);
Result<Json> webview_position(const Args&, FrameworkCall&);
Result<Json> webview_size(const Args&, FrameworkCall&);
// Each is plugin:window| followed by its name after window_, except window_get_all
// (get_all_windows) and window_toggle_maximize (internal_toggle_maximize).
Result<Json> window_available_monitors(const Args&, FrameworkCall&);
Result<Json> window_current_monitor(const Args&, FrameworkCall&);
Result<Json> window_cursor_position(const Args&, FrameworkCall&);
Result<Json> window_get_all(const Args&, FrameworkCall&);
Result<Json> window_hide(const Args&, FrameworkCall&);
Result<Json> window_inner_position(const Args&, FrameworkCall&);
Result<Json> window_inner_size(const Args&, FrameworkCall&);
Result<Json> window_toggle_maximize(const Args&, FrameworkCall&);
Result<Json> window_is_always_on_top(const Args&, FrameworkCall&);
Result<Json> window_is_closable(const Args&, FrameworkCall&);
Result<Json> window_is_decorated(const Args&, FrameworkCall&);
Result<Json> window_is_enabled(const Args&, FrameworkCall&);
Result<Json> window_is_focused(const Args&, FrameworkCall&);
Result<Json> window_is_fullscreen(const Args&, FrameworkCall&);
Result<Json> window_is_maximizable(const Args&, FrameworkCall&);
Result<Json> window_is_maximized(const Args&, FrameworkCall&);
Result<Json> window_is_minimizable(const Args&, FrameworkCall&);
Result<Json> window_is_minimized(const Args&, FrameworkCall&);
Result<Json> window_is_resizable(const Args&, FrameworkCall&);
Result<Json> window_is_visible(const Args&, FrameworkCall&);
Result<Json> window_minimize(const Args&, FrameworkCall&);
Result<Json> window_monitor_from_point(const Args&, FrameworkCall&);
Result<Json> window_outer_position(const Args&, FrameworkCall&);
Result<Json> window_outer_size(const Args&, FrameworkCall&);
Result<Json> window_primary_monitor(const Args&, FrameworkCall&);
Result<Json> window_scale_factor(const Args&, FrameworkCall&);
Result<Json> window_set_focus(const Args&, FrameworkCall&);
Result<Json> window_show(const Args&, FrameworkCall&);
Result<Json> window_start_dragging(const Args&, FrameworkCall&);
Result<Json> window_theme(const Args&, FrameworkCall&);
Result<Json> window_title(const Args&, FrameworkCall&);
Result<Json> window_unminimize(const Args&, FrameworkCall&);

}  // namespace trelvo::desktop::qt::commands
