#include "config/app_context.hpp"
#include "base/fatal.hpp"
#include "base/version.hpp"


namespace trelvo::config {

std::vector<desktop::WindowConfig> window_definitions() {
    desktop::WindowConfig main;
    main.label = "main";
    main.create = true;
    main.url = "index.html";
    main.title = "trelvo";
    // As wide as the page's panel from the start: a window first shown at
    // another width jumps sideways when the page fits it.
    main.width = 340;
    main.height = 600;
    main.center = false;
    main.resizable = false;
    main.maximizable = true;
    main.minimizable = true;
    main.closable = true;
    main.fullscreen = false;
    main.maximized = false;
    main.focus = true;
    main.focusable = true;
    main.visible = false;
    main.decorations = false;
    main.transparent = true;
    main.shadow = false;
    main.always_on_top = false;
    main.always_on_bottom = false;
    main.visible_on_all_workspaces = false;
    main.skip_taskbar = false;
    main.content_protected = false;
    main.drag_drop_enabled = true;
    main.zoom_hotkeys_enabled = false;
    main.javascript_disabled = false;
    return {main};
}

desktop::AppContext build_app_context() {
    desktop::AppContext context;
    context.config.identifier = "com.brevint.trelvo";
    context.config.windows = window_definitions();
    context.config.dev_url = "http://localhost:1420/";
    context.config.frontend_dist = "../dist";

    context.package.name = "trelvo";
    context.package.version = {kVersionMajor, kVersionMinor, kVersionPatch};
    context.package.authors = "you";
    context.package.description = "The agent's menu-bar application";
    context.package.crate_name = "trelvo";

    context.assets = &desktop::embedded_assets();
    context.default_window_icon = "/assets/brevint-logo/bv-logo.png";

    // The catalogue and the grant are literals; a failure here is a broken build.
    auto access = desktop::resolve_grants(permission_catalogue(), capabilities());
    if (!access) {
        fatal("creating the application context failed: " + access.error().debug());
    }
    context.access = std::move(*access);
    return context;
}

}  // namespace trelvo::config
