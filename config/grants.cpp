// The permission catalogue of the desktop framework and its two plug-ins, and
// the application's grant. Only what the page needs is granted: the core
// defaults, six window changes, opening a URL and reading the tray logos.

#include <string>
#include <vector>

#include "config/app_context.hpp"

namespace trelvo::config {
namespace {

using desktop::Manifest;
using desktop::Permission;

// Each command becomes "allow-" plus its name with underscores as dashes, e.g. set_focus gives
// allow-set-focus; p is a copy, so the input is unchanged.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (auto p : commands) {
        for (auto& c : p) c = c == '_' ? '-' : c;
        out.push_back("allow-" + p);
    }
    return out;
}

// A core manifest whose default set allows `defaults`; `others` exist but are
// granted only by name.
Manifest core(std::string plugin, std::vector<std::string> defaults, std::vector<std::string> others = {}) {
    // Permissions exist for defaults and others alike, but the default set names only the
    // defaults, e.g. core("resources", {"close"}) gives "core:resources" with the default set
    // {"allow-close"}.
    std::vector<std::string> all = defaults;
    all.insert(all.end(), others.begin(), others.end());
    return Manifest{"core:" + plugin, plugin, desktop::command_permissions(all), {}, allow_all(defaults)};
}

}  // namespace

// The first manifest has no permissions of its own; its set names the default of each of the nine
// core plug-ins as "core:<plugin>:default".
std::vector<Manifest> permission_catalogue() {
    std::vector<Manifest> out;
    out.push_back(Manifest{"core", "core", {}, {}, {
        "core:app:default", "core:event:default", "core:image:default", "core:menu:default", "core:path:default",
        "core:resources:default", "core:tray:default", "core:webview:default", "core:window:default"}});
    // default_window_icon and set_app_theme have permissions but are outside app's default set.
    out.push_back(core("app", {"bundle_type", "framework_version", "identifier", "name", "version"},
                       {"default_window_icon", "set_app_theme"}));
    out.push_back(core("event", {"emit", "emit_to", "listen", "unlisten"}));
    out.push_back(core("image", {"from_bytes", "from_path", "new", "rgba", "size"}));
    out.push_back(core("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                                "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                                "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                                "set_checked", "set_enabled", "set_icon", "set_text", "text"}));
    out.push_back(core("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                "resolve_directory"}));
    out.push_back(core("resources", {"close"}));
    out.push_back(core("tray", {"get_by_id", "new", "remove_by_id", "set_action", "set_icon", "set_icon_as_template", "set_menu",
                                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                                "set_visible"}));
    // Creating, focusing and closing webviews are outside the default set.
    out.push_back(core("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
                       {"create_webview", "create_webview_window", "set_webview_focus", "webview_close"}));
    // The default set holds only queries and internal_toggle_maximize; every change to a window is
    // in others, and the capability names six of them.
    out.push_back(core("window",
                       {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                        "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title"},
                       {"close", "create", "destroy", "hide", "maximize", "minimize", "set_focus", "set_position",
                        "set_size", "set_title", "show", "start_dragging", "unmaximize", "unminimize"}));

    // Permissions for four file commands with an empty default set; the capability grants only
    // reading, and only within its scope.
    Manifest fs{"fs", "fs", desktop::command_permissions({"exists", "read_dir", "read_file", "write_file"}), {}, {}};
    out.push_back(std::move(fs));
    // The default set is allow-open alone; the other four commands can be granted only by name.
    Manifest shell{"shell", "shell", desktop::command_permissions({"execute", "kill", "open", "spawn", "stdin_write"}),
                   {}, {"allow-open"}};
    out.push_back(std::move(shell));
    return out;
}

// One capability, for the window "main" only, with local set to true.
std::vector<desktop::Capability> capabilities() {
    desktop::Capability main;
    main.identifier = "main-capability";
    main.windows = {"main"};
    main.local = true;
    // Each entry is a permission name and an optional scope; only the file read has one, limited
    // to two icon globs, one under the system's Application Support folder and one under
    // $RESOURCE.
    main.permissions = {
        {"core:default", std::nullopt},
        {"core:window:allow-hide", std::nullopt},
        {"core:window:allow-show", std::nullopt},
        {"core:window:allow-set-focus", std::nullopt},
        {"core:window:allow-minimize", std::nullopt},
        {"core:window:allow-unminimize", std::nullopt},
        {"core:window:allow-start-dragging", std::nullopt},
        {"shell:allow-open", std::nullopt},
        {"fs:allow-read-file",
         desktop::CommandScope{{{"/Library/Application Support/Brevint/icons/**"}, {"$RESOURCE/icons/**"}}, {}}},
    };
    return {main};
}

}  // namespace trelvo::config
