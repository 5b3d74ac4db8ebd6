/*
 * Implements the tray plug-in commands on top of the runtime's tray icons, which are looked up by
 * id. A press handler is stored as a page callback carrying the calling window, the handler number
 * and the page-load generation. Icon images come from the runtime's image resources by resource
 * id. A non-null menu is refused, and the temp-dir call only reads its argument.
 */
#include "desktop/qt/command_handlers.hpp"

#include <QImage>

#include "desktop/qt/runtime.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Json tray_json(const QtTray& t) { return Json{{"id", t.id()}}; }

Result<QIcon> native_icon(uint32_t rid, FrameworkCall& c) {
    auto icon = c.runtime.icon(rid);
    // A well-formed id that has no image behind it fails, with the id in the message.
    if (!icon) return fail("image resource " + std::to_string(rid) + " not found");
    return *icon;
}

Result<Json> tray_get_by_id(const Args& args, FrameworkCall& c) {
    TRY(id, args.text("id"));
    auto t = c.runtime.tray(id);
    // Unlike the other tray commands, an unknown id answers null here instead of failing.
    return t ? tray_json(*t) : Json(nullptr);
}

// Every argument is read, and the image found, before the icon exists: a
// refused call leaves nothing behind, so the same id can be tried again.
Result<Json> tray_new(const Args& args, FrameworkCall& c) {
    const Json* options = args.find("options");
    // A missing or non-object options value is read as an empty object, which leaves every option
    // absent.
    Args opts("plugin:tray|new", options && options->is_object() ? *options : Json::object());
    TRY(id, opts.optional_text("id"));
    TRY(tooltip, opts.optional_text("tooltip"));
    TRY(title, opts.optional_text("title"));
    TRY(as_template, opts.optional_flag("iconAsTemplate"));
    // The handler is read from the top-level arguments, beside options, not from inside them.
    TRY(handler, args.optional_integer("handler"));
    std::optional<QIcon> image;
    if (const Json* icon = opts.find("icon"); icon != nullptr && !icon->is_null()) {
        // A missing or null icon means no image; any other value must be a valid id of an existing
        // image resource.
        TRY(rid, rid_arg(opts, "icon"));
        TRY(found, native_icon(rid, c));
        image = std::move(found);
    }

    // Unnamed icons get "tray-1", "tray-2" and so on from one process-wide counter that only ever
    // grows.
    static uint32_t counter = 0;
    std::string tray_id = id ? *id : "tray-" + std::to_string(++counter);
    std::optional<PageCallback> on_press;
    if (handler) on_press = PageCallback{c.page.window, *handler, c.page.generation};
    TRY(tray, c.runtime.create_tray(tray_id, on_press));
    if (image) tray->set_icon(*image);
    if (as_template) tray->set_template(*as_template);
    if (title) tray->set_title(title);
    if (tooltip) {
        // Of the setters called here, only the tooltip's result is checked; if it fails, the new
        // icon is removed before the error is returned.
        if (auto r = tray->set_tooltip(tooltip); !r) {
            c.runtime.remove_tray(tray_id);
            return std::unexpected(r.error());
        }
    }
    return tray_json(*tray);
}

Result<Json> tray_remove_by_id(const Args& args, FrameworkCall& c) {
    TRY(id, args.text("id"));
    c.runtime.remove_tray(id);
    return Json(nullptr);
}

// The icon outlives the page load that made it; a new load binds its own press handler.
Result<Json> tray_set_action(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(handler, args.optional_integer("handler"));
    std::optional<PageCallback> on_press;
    if (handler) on_press = PageCallback{c.page.window, *handler, c.page.generation};
    tray->set_handler(std::move(on_press));
    return Json(nullptr);
}

Result<Json> tray_set_icon(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    const Json* icon = args.find("icon");
    // A missing or null icon clears the image by setting an empty QIcon.
    if (icon == nullptr || icon->is_null()) {
        tray->set_icon(QIcon());
        return Json(nullptr);
    }
    TRY(rid, rid_arg(args, "icon"));
    TRY(image, native_icon(rid, c));
    tray->set_icon(image);
    return Json(nullptr);
}

Result<Json> tray_set_icon_as_template(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    // asTemplate is required here, while iconAsTemplate in new is optional.
    TRY(on, args.flag("asTemplate"));
    tray->set_template(on);
    return Json(nullptr);
}

Result<Json> tray_set_menu(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    const Json* menu = args.find("menu");
    // Only a missing or null menu is accepted, and it changes nothing.
    if (menu != nullptr && !menu->is_null()) return fail("tray menus are not implemented by this application");
    return Json(nullptr);
}

Result<Json> tray_set_show_menu_on_left_click(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(on, args.flag("onLeft"));
    tray->set_show_menu_on_left_click(on);
    return Json(nullptr);
}

Result<Json> tray_set_temp_dir_path(const Args& args, FrameworkCall&) {
    TRY(path, args.optional_text("path"));
    return Json(nullptr);  // images are handed to the tray in memory; no folder is needed
}

Result<Json> tray_set_title(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(title, args.optional_text("title"));
    tray->set_title(title);
    return Json(nullptr);
}

Result<Json> tray_set_tooltip(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(tooltip, args.optional_text("tooltip"));
    // The only setter here whose result is passed back, so its error reaches the page.
    return done(tray->set_tooltip(tooltip));
}

Result<Json> tray_set_visible(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(visible, args.flag("visible"));
    tray->set_visible(visible);
    return Json(nullptr);
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
