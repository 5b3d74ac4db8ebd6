/*
 * Binds each command name a page can call to its access rule, the thread it runs on and its
 * handler, in one constant table searched by binary search. find_framework_command is the single
 * lookup, and framework_access and run_framework_command both go through it. A name absent from
 * the table therefore gets Access::Granted and is answered by now<not_implemented> rather than
 * failing the lookup. Every entry is Access::Granted, and only fs read_file and image from_bytes,
 * new and rgba are RunsOn::Worker.
 */
#include "desktop/qt/command_table.hpp"

#include <algorithm>
#include <array>

#include "base/json_text.hpp"
#include "desktop/qt/command_handlers.hpp"

namespace trelvo::desktop::qt {
namespace {

using namespace commands;

// Sorted by name.
constexpr std::array kCommands = std::to_array<FrameworkCommand>({
    {"plugin:app|bundle_type", Access::Granted, RunsOn::Main, now<app_bundle_type>},
    {"plugin:app|framework_version", Access::Granted, RunsOn::Main, now<app_framework_version>},
    {"plugin:app|identifier", Access::Granted, RunsOn::Main, now<app_identifier>},
    {"plugin:app|name", Access::Granted, RunsOn::Main, now<app_name>},
    {"plugin:app|version", Access::Granted, RunsOn::Main, now<app_version>},
    {"plugin:event|emit", Access::Granted, RunsOn::Main, now<event_emit>},
    {"plugin:event|emit_to", Access::Granted, RunsOn::Main, now<event_emit_to>},
    {"plugin:event|listen", Access::Granted, RunsOn::Main, now<event_listen>},
    {"plugin:event|unlisten", Access::Granted, RunsOn::Main, now<event_unlisten>},
    {"plugin:fs|read_file", Access::Granted, RunsOn::Worker, fs_read_file},
    {"plugin:image|from_bytes", Access::Granted, RunsOn::Worker, image_from_bytes},
    {"plugin:image|new", Access::Granted, RunsOn::Worker, image_new},
    {"plugin:image|rgba", Access::Granted, RunsOn::Worker, image_rgba},
    {"plugin:image|size", Access::Granted, RunsOn::Main, now<image_size>},
    {"plugin:path|basename", Access::Granted, RunsOn::Main, now<path_basename>},
    {"plugin:path|dirname", Access::Granted, RunsOn::Main, now<path_dirname>},
    {"plugin:path|extname", Access::Granted, RunsOn::Main, now<path_extname>},
    {"plugin:path|is_absolute", Access::Granted, RunsOn::Main, now<path_is_absolute>},
    {"plugin:path|join", Access::Granted, RunsOn::Main, now<path_join>},
    {"plugin:path|normalize", Access::Granted, RunsOn::Main, now<path_normalize>},
    {"plugin:path|resolve", Access::Granted, RunsOn::Main, now<path_resolve>},
    {"plugin:path|resolve_directory", Access::Granted, RunsOn::Main, now<path_resolve_directory>},
    {"plugin:resources|close", Access::Granted, RunsOn::Main, now<resources_close>},
    {"plugin:shell|open", Access::Granted, RunsOn::Main, now<shell_open>},
    {"plugin:tray|get_by_id", Access::Granted, RunsOn::Main, now<tray_get_by_id>},
    {"plugin:tray|new", Access::Granted, RunsOn::Main, now<tray_new>},
    {"plugin:tray|remove_by_id", Access::Granted, RunsOn::Main, now<tray_remove_by_id>},
    {"plugin:tray|set_action", Access::Granted, RunsOn::Main, now<tray_set_action>},
    {"plugin:tray|set_icon", Access::Granted, RunsOn::Main, now<tray_set_icon>},
    {"plugin:tray|set_icon_as_template", Access::Granted, RunsOn::Main, now<tray_set_icon_as_template>},
    {"plugin:tray|set_menu", Access::Granted, RunsOn::Main, now<tray_set_menu>},
    {"plugin:tray|set_show_menu_on_left_click", Access::Granted, RunsOn::Main, now<tray_set_show_menu_on_left_click>},
    {"plugin:tray|set_temp_dir_path", Access::Granted, RunsOn::Main, now<tray_set_temp_dir_path>},
    {"plugin:tray|set_title", Access::Granted, RunsOn::Main, now<tray_set_title>},
    {"plugin:tray|set_tooltip", Access::Granted, RunsOn::Main, now<tray_set_tooltip>},
    {"plugin:tray|set_visible", Access::Granted, RunsOn::Main, now<tray_set_visible>},
    {"plugin:webview|get_all_webviews", Access::Granted, RunsOn::Main, now<webview_get_all>},
    {"plugin:webview|internal_toggle_devtools", Access::Granted, RunsOn::Main, now<webview_toggle_devtools>},
    {"plugin:webview|webview_position", Access::Granted, RunsOn::Main, now<webview_position>},
    {"plugin:webview|webview_size", Access::Granted, RunsOn::Main, now<webview_size>},
    {"plugin:window|available_monitors", Access::Granted, RunsOn::Main, now<window_available_monitors>},
    {"plugin:window|current_monitor", Access::Granted, RunsOn::Main, now<window_current_monitor>},
    {"plugin:window|cursor_position", Access::Granted, RunsOn::Main, now<window_cursor_position>},
    {"plugin:window|get_all_windows", Access::Granted, RunsOn::Main, now<window_get_all>},
    {"plugin:window|hide", Access::Granted, RunsOn::Main, now<window_hide>},
    {"plugin:window|inner_position", Access::Granted, RunsOn::Main, now<window_inner_position>},
    {"plugin:window|inner_size", Access::Granted, RunsOn::Main, now<window_inner_size>},
    {"plugin:window|internal_toggle_maximize", Access::Granted, RunsOn::Main, now<window_toggle_maximize>},
    {"plugin:window|is_always_on_top", Access::Granted, RunsOn::Main, now<window_is_always_on_top>},
    {"plugin:window|is_closable", Access::Granted, RunsOn::Main, now<window_is_closable>},
    {"plugin:window|is_decorated", Access::Granted, RunsOn::Main, now<window_is_decorated>},
    {"plugin:window|is_enabled", Access::Granted, RunsOn::Main, now<window_is_enabled>},
    {"plugin:window|is_focused", Access::Granted, RunsOn::Main, now<window_is_focused>},
    {"plugin:window|is_fullscreen", Access::Granted, RunsOn::Main, now<window_is_fullscreen>},
    {"plugin:window|is_maximizable", Access::Granted, RunsOn::Main, now<window_is_maximizable>},
    {"plugin:window|is_maximized", Access::Granted, RunsOn::Main, now<window_is_maximized>},
    {"plugin:window|is_minimizable", Access::Granted, RunsOn::Main, now<window_is_minimizable>},
    {"plugin:window|is_minimized", Access::Granted, RunsOn::Main, now<window_is_minimized>},
    {"plugin:window|is_resizable", Access::Granted, RunsOn::Main, now<window_is_resizable>},
    {"plugin:window|is_visible", Access::Granted, RunsOn::Main, now<window_is_visible>},
    {"plugin:window|minimize", Access::Granted, RunsOn::Main, now<window_minimize>},
    {"plugin:window|monitor_from_point", Access::Granted, RunsOn::Main, now<window_monitor_from_point>},
    {"plugin:window|outer_position", Access::Granted, RunsOn::Main, now<window_outer_position>},
    {"plugin:window|outer_size", Access::Granted, RunsOn::Main, now<window_outer_size>},
    {"plugin:window|primary_monitor", Access::Granted, RunsOn::Main, now<window_primary_monitor>},
    {"plugin:window|scale_factor", Access::Granted, RunsOn::Main, now<window_scale_factor>},
    {"plugin:window|set_focus", Access::Granted, RunsOn::Main, now<window_set_focus>},
    {"plugin:window|show", Access::Granted, RunsOn::Main, now<window_show>},
    {"plugin:window|start_dragging", Access::Granted, RunsOn::Main, now<window_start_dragging>},
    {"plugin:window|theme", Access::Granted, RunsOn::Main, now<window_theme>},
    {"plugin:window|title", Access::Granted, RunsOn::Main, now<window_title>},
    {"plugin:window|unminimize", Access::Granted, RunsOn::Main, now<window_unminimize>},
});

// The lower_bound in find_framework_command needs a sorted table, so an entry added out of order
// stops the build here. The order is plain string comparison of the full name, so a prefix sorts
// first: plugin:tray|set_icon comes before plugin:tray|set_icon_as_template, which comes before
// plugin:tray|set_menu.
static_assert(std::ranges::is_sorted(kCommands, {}, &FrameworkCommand::name));

}  // namespace

// lower_bound yields the first entry not less than name, which is a match only when equal:
// plugin:window|hid lands on plugin:window|hide and gives null. A returned pointer points into the
// static table and stays valid for the program's life.
const FrameworkCommand* find_framework_command(std::string_view name) {
    auto it = std::ranges::lower_bound(kCommands, name, {}, &FrameworkCommand::name);
    return it != kCommands.end() && it->name == name ? &*it : nullptr;
}

// A name missing from the table gets Access::Granted, the same rule every listed entry has, so
// unknown names pass this check and reach now<not_implemented> in run_framework_command.
Access framework_access(std::string_view name) {
    const auto* command = find_framework_command(name);
    return command ? command->access : Access::Granted;
}

// The entry's runs_on is not read here; the handler runs on the thread that calls this.
Result<std::optional<std::string>> run_framework_command(std::string_view name, const Args& args, FrameworkCall& call) {
    const auto* entry = find_framework_command(name);
    // An unknown name still runs a handler, now<not_implemented>, so it yields whatever that
    // handler returns and is never dereferenced as null.
    Command command = entry ? entry->handler : now<not_implemented>;
    auto result = command(args, call);
    // A handler's error passes through unchanged.
    if (!result) return std::unexpected(result.error());
    // An empty optional means the handler took call.answer, so there is nothing to send now.
    if (!*result) return std::optional<std::string>();
    // Otherwise the JSON is rendered to text here, once per call.
    return std::optional<std::string>(json_text(**result));
}

// Names come out in table order, so sorted, one per entry; not_implemented is not among them.
std::vector<std::string> implemented_framework_commands() {
    std::vector<std::string> out;
    for (const auto& command : kCommands) out.emplace_back(command.name);
    return out;
}

}  // namespace trelvo::desktop::qt
