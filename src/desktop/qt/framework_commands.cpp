/*
 * Serves run_framework_command and implemented_framework_commands from a name-keyed CommandTable
 * that each plug-in's add_*_commands function fills, built once on first use.
 */
#include "desktop/qt/framework_commands.hpp"

#include "base/json_text.hpp"
#include "desktop/qt/plugin_support.hpp"

namespace trelvo::desktop::qt {
namespace {

const CommandTable& table() {
    // A function-local static, so the table is built once, on first use, even with calls from
    // several threads.
    static const CommandTable kTable = [] {
        CommandTable t;
        add_app_commands(t);
        add_event_commands(t);
        add_image_commands(t);
        add_path_commands(t);
        add_resources_commands(t);
        add_tray_commands(t);
        add_webview_commands(t);
        add_window_commands(t);
        add_shell_commands(t);
        add_fs_commands(t);
        return t;
    }();
    return kTable;
}

}  // namespace

Result<std::optional<std::string>> run_framework_command(std::string_view name, const Args& args, FrameworkCall& call) {
    const auto& commands = table();
    auto it = commands.find(name);
    // A missing name falls back to now<not_implemented>; an error passes through, an empty
    // optional means the answer comes later, and anything else becomes JSON text.
    Command command = it == commands.end() ? now<not_implemented> : it->second;
    auto result = command(args, call);
    if (!result) return std::unexpected(result.error());
    if (!*result) return std::optional<std::string>();
    return std::optional<std::string>(json_text(**result));
}

std::vector<std::string> implemented_framework_commands() {
    std::vector<std::string> out;
    // Names come out in the table's own iteration order.
    for (const auto& [name, fn] : table()) out.push_back(name);
    return out;
}

}  // namespace trelvo::desktop::qt
