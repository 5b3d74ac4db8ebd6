#pragma once
// The application context: the built-in record the framework sets the
// application up from. Plain data, made once at start-up and moved into the
// builder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/access_table.hpp"
#include "desktop/asset_table.hpp"

namespace trelvo::desktop {

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a path of the application's own page
    std::string title;
    double width = 800;  // logical pixels
    double height = 600;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool javascript_disabled = false;
};

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string text() const;
    bool operator==(const Version&) const = default;
};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the package's name in code
};

struct AppConfig {
    std::string identifier;
    std::optional<std::string> product_name;
    std::vector<WindowConfig> windows;
    std::string dev_url;      // used by development builds only
    std::string frontend_dist;  // where the page's build output came from
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    const AssetTable* assets = nullptr;
    // Asset path of the PNG image used as the default window icon.
    std::optional<std::string> default_window_icon;
    AccessTable access;
};

}  // namespace trelvo::desktop
