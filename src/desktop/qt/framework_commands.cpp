#include "desktop/qt/framework_commands.hpp"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QtGlobal>

#include <filesystem>
#include <map>

#include "desktop/file_scope.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/window.hpp"
#include "base/json_text.hpp"

namespace trelvo::desktop::qt {
namespace {

namespace fs = std::filesystem;
// A command answers with JSON, or with nothing when it answers later.
using Command = Result<std::optional<Json>> (*)(const Args&, FrameworkCall&);

// Unwraps a Result into `var` or returns its error from the enclosing command.
#define TRY(var, expr)                                          \
    auto var##_result = (expr);                                 \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

Json to_json(const Monitor& m) {
    Json out;
    out["name"] = m.name ? Json(*m.name) : Json(nullptr);
    out["size"] = {{"width", m.size.width}, {"height", m.size.height}};
    out["position"] = {{"x", m.position.x}, {"y", m.position.y}};
    out["scaleFactor"] = m.scale_factor;
    return out;
}

Json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : Json(nullptr); }
Json to_json(PhysicalSize<uint32_t> s) { return {{"width", s.width}, {"height", s.height}}; }
Json to_json(PhysicalPosition<int32_t> p) { return {{"x", p.x}, {"y", p.y}}; }

Result<Json> done(const Result<void>& r) {
    if (!r) return std::unexpected(r.error());
    return Json(nullptr);
}

Json to_json_value(bool v) { return v; }
Json to_json_value(double v) { return v; }
Json to_json_value(PhysicalSize<uint32_t> v) { return to_json(v); }
Json to_json_value(PhysicalPosition<int32_t> v) { return to_json(v); }

template <class T>
Result<Json> value(const Result<T>& r) {
    if (!r) return std::unexpected(r.error());
    return to_json_value(*r);
}


// The window a command names by `label`, else the caller's own.
Result<std::shared_ptr<QtWindow>> target_window(const Args& args, FrameworkCall& call) {
    TRY(label, args.optional_text("label"));
    if (!label) return call.runtime.window(call.caller.label());
    auto w = call.runtime.window(*label);
    if (!w) return fail("window not found: " + *label);
    return w;
}

Result<std::shared_ptr<QtTray>> target_tray(const Args& args, FrameworkCall& call) {
    TRY(id, args.text("id"));
    auto t = call.runtime.tray(id);
    if (!t) return fail("tray icon not found: " + id);
    return t;
}

Result<QByteArray> bytes_arg(const Args& args, std::string_view key) {
    const Json* v = args.find(key);
    if (v == nullptr) return fail("invalid args `" + std::string(key) + "`: missing required key");
    if (v->is_string()) {
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v->get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return fail("invalid args `" + std::string(key) + "`: not Base64");
        return *decoded;
    }
    if (v->is_array()) {
        QByteArray out;
        out.reserve(static_cast<qsizetype>(v->size()));
        for (const auto& b : *v) {
            if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) {
                return fail("invalid args `" + std::string(key) + "`: expected bytes");
            }
            out.append(static_cast<char>(b.get<uint64_t>()));
        }
        return out;
    }
    return fail("invalid args `" + std::string(key) + "`: expected Base64 text or an array of bytes");
}

Result<uint32_t> rid_arg(const Args& args, std::string_view key) {
    TRY(rid, args.integer(key));
    if (rid <= 0 || rid > UINT32_MAX) return fail("invalid resource id " + std::to_string(rid));
    return static_cast<uint32_t>(rid);
}

Result<const QImage*> image_arg(const Args& args, std::string_view key, FrameworkCall& call) {
    TRY(rid, rid_arg(args, key));
    const QImage* img = call.runtime.image(rid);
    if (img == nullptr) return fail("image resource " + std::to_string(rid) + " not found");
    return img;
}

Result<std::vector<std::string>> text_list(const Args& args, std::string_view key) {
    const Json* v = args.find(key);
    if (v == nullptr || !v->is_array()) return fail("invalid args `" + std::string(key) + "`: expected a list of texts");
    std::vector<std::string> out;
    for (const auto& item : *v) {
        if (!item.is_string()) return fail("invalid args `" + std::string(key) + "`: expected a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<Json> not_implemented(const Args&, FrameworkCall&) {
    return fail("this command is not implemented by this application");
}

// ---- app

Result<Json> app_version(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.version.text()); }
Result<Json> app_name(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.name); }
Result<Json> app_identifier(const Args&, FrameworkCall& c) { return Json(c.runtime.context().config.identifier); }
Result<Json> app_bundle_type(const Args&, FrameworkCall&) { return Json(nullptr); }
Result<Json> app_framework_version(const Args&, FrameworkCall&) { return Json(std::string(qVersion())); }

// ---- event

Result<Json> event_listen(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    TRY(handler, args.integer("handler"));
    PageCallback target = c.page;
    target.handler = handler;
    return Json(c.runtime.listen_page(std::move(event), target));
}

Result<Json> event_unlisten(const Args& args, FrameworkCall& c) {
    TRY(id, args.integer("eventId"));
    if (id > 0 && id <= UINT32_MAX) c.runtime.unlisten_page(static_cast<EventId>(id), c.page.window);
    return Json(nullptr);
}

std::string payload_of(const Args& args) {
    const Json* p = args.find("payload");
    return p == nullptr ? "null" : json_text(*p);
}

Result<Json> event_emit(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    return done(c.runtime.emit(event, payload_of(args)));
}

Result<Json> event_emit_to(const Args& args, FrameworkCall& c) {
    TRY(event, args.text("event"));
    const Json* target = args.find("target");
    std::optional<std::string> label;
    if (target != nullptr && target->is_string()) label = target->get<std::string>();
    if (target != nullptr && target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
        label = (*target)["label"].get<std::string>();
    }
    if (!label) return done(c.runtime.emit(event, payload_of(args)));
    return done(c.runtime.emit_to(event, payload_of(args), label));
}

// ---- image

// PNG only, named: other formats' readers (SVG among them) may load further
// files that the image names.
Result<Json> image_from_bytes(const Args& args, FrameworkCall& c) {
    TRY(bytes, bytes_arg(args, "bytes"));
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kPngSignature)) return fail("the bytes are not a PNG image");
    QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull()) return fail("the bytes are not a PNG image this application can decode");
    return Json(c.runtime.add_image(image.convertToFormat(QImage::Format_RGBA8888)));
}

Result<Json> image_new(const Args& args, FrameworkCall& c) {
    TRY(rgba, bytes_arg(args, "rgba"));
    TRY(width, args.integer("width"));
    TRY(height, args.integer("height"));
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || rgba.size() != width * height * 4) {
        return fail("the RGBA data does not match " + std::to_string(width) + "x" + std::to_string(height));
    }
    QImage image(reinterpret_cast<const uchar*>(rgba.constData()), static_cast<int>(width), static_cast<int>(height),
                 static_cast<int>(width * 4), QImage::Format_RGBA8888);
    return Json(c.runtime.add_image(image.copy()));
}

Result<Json> image_rgba(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    QImage rgba = img->convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    for (int y = 0; y < rgba.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    }
    return Json(bytes.toBase64().toStdString());
}

Result<Json> image_size(const Args& args, FrameworkCall& c) {
    TRY(img, image_arg(args, "rid", c));
    return Json{{"width", img->width()}, {"height", img->height()}};
}

// ---- path

Result<Json> path_basename(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    TRY(ext, args.optional_text("ext"));
    std::string name = fs::path(path).filename().string();
    if (name.empty()) return fail("the path has no final component: " + path);
    if (ext && !ext->empty() && name.ends_with(*ext) && name.size() > ext->size()) name.resize(name.size() - ext->size());
    return Json(name);
}

Result<Json> path_dirname(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    fs::path p(path);
    if (!p.has_parent_path() || p.parent_path() == p) return fail("the path has no parent: " + path);
    return Json(p.parent_path().string());
}

Result<Json> path_extname(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    std::string ext = fs::path(path).extension().string();
    if (ext.size() < 2) return fail("the path has no extension: " + path);
    return Json(ext.substr(1));
}

Result<Json> path_is_absolute(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    return Json(fs::path(path).is_absolute());
}

Result<Json> path_join(const Args& args, FrameworkCall&) {
    TRY(parts, text_list(args, "paths"));
    fs::path out;
    for (const auto& p : parts) out /= p;
    return Json(out.string());
}

Result<Json> path_normalize(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    std::string out = fs::path(path).lexically_normal().string();
    if (out.size() > 1 && out.ends_with('/')) out.pop_back();
    return Json(out.empty() ? "." : out);
}

Result<Json> path_resolve(const Args& args, FrameworkCall&) {
    TRY(parts, text_list(args, "paths"));
    fs::path out = fs::current_path();
    for (const auto& p : parts) out /= p;
    std::string text = out.lexically_normal().string();
    if (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return Json(text);
}

Result<Json> path_resolve_directory(const Args& args, FrameworkCall& c) {
    TRY(directory, args.text("directory"));
    TRY(sub, args.optional_text("path"));
    const std::string app = c.runtime.context().config.identifier;
    auto standard = [](QStandardPaths::StandardLocation l) {
        return fs::path(QStandardPaths::writableLocation(l).toStdString());
    };
    static const std::map<std::string, QStandardPaths::StandardLocation, std::less<>> kStandard{
        {"home", QStandardPaths::HomeLocation},         {"temp", QStandardPaths::TempLocation},
        {"config", QStandardPaths::GenericConfigLocation}, {"data", QStandardPaths::GenericDataLocation},
        {"cache", QStandardPaths::GenericCacheLocation}, {"desktop", QStandardPaths::DesktopLocation},
        {"document", QStandardPaths::DocumentsLocation}, {"download", QStandardPaths::DownloadLocation},
        {"picture", QStandardPaths::PicturesLocation},  {"video", QStandardPaths::MoviesLocation},
        {"audio", QStandardPaths::MusicLocation},       {"font", QStandardPaths::FontsLocation},
    };
    fs::path base;
    if (directory == "resource") {
        base = c.runtime.resource_dir();
    } else if (directory == "appConfig") {
        base = standard(QStandardPaths::GenericConfigLocation) / app;
    } else if (directory == "appData" || directory == "appLocalData") {
        base = standard(QStandardPaths::GenericDataLocation) / app;
    } else if (directory == "appCache") {
        base = standard(QStandardPaths::GenericCacheLocation) / app;
    } else if (directory == "appLog") {
        base = standard(QStandardPaths::HomeLocation) / "Library" / "Logs" / app;
    } else if (auto it = kStandard.find(directory); it != kStandard.end()) {
        base = standard(it->second);
    } else {
        return fail("unknown base directory: " + directory);
    }
    if (base.empty()) return fail("the base directory " + directory + " is not known here");
    if (sub && !sub->empty()) {
        fs::path rel(*sub);
        if (rel.is_absolute()) return fail("the path must be relative: " + *sub);
        base /= rel;
    }
    return Json(base.lexically_normal().string());
}

// ---- resources

Result<Json> resources_close(const Args& args, FrameworkCall& c) {
    TRY(rid, rid_arg(args, "rid"));
    if (!c.runtime.close_resource(rid)) return fail("resource " + std::to_string(rid) + " not found");
    return Json(nullptr);
}

// ---- tray

Json tray_json(const QtTray& t) { return Json{{"id", t.id()}}; }

Result<Json> tray_get_by_id(const Args& args, FrameworkCall& c) {
    TRY(id, args.text("id"));
    auto t = c.runtime.tray(id);
    return t ? tray_json(*t) : Json(nullptr);
}

Result<Json> tray_new(const Args& args, FrameworkCall& c) {
    const Json* options = args.find("options");
    Args opts("plugin:tray|new", options && options->is_object() ? *options : Json::object());
    TRY(id, opts.optional_text("id"));
    TRY(tooltip, opts.optional_text("tooltip"));
    TRY(title, opts.optional_text("title"));
    TRY(icon, opts.optional_integer("icon"));
    TRY(as_template, opts.optional_flag("iconAsTemplate"));
    TRY(handler, args.optional_integer("handler"));

    static uint32_t counter = 0;
    std::string tray_id = id ? *id : "tray-" + std::to_string(++counter);
    std::optional<PageCallback> on_press;
    if (handler) on_press = PageCallback{c.page.window, *handler, c.page.generation};
    TRY(tray, c.runtime.create_tray(tray_id, on_press));
    if (icon) {
        const QImage* img = c.runtime.image(static_cast<uint32_t>(*icon));
        if (img == nullptr) return fail("image resource " + std::to_string(*icon) + " not found");
        tray->set_image(img);
    }
    if (as_template) tray->set_template(*as_template);
    if (title) tray->set_title(title);
    if (tooltip) {
        if (auto r = tray->set_tooltip(tooltip); !r) return std::unexpected(r.error());
    }
    return tray_json(*tray);
}

Result<Json> tray_remove_by_id(const Args& args, FrameworkCall& c) {
    TRY(id, args.text("id"));
    c.runtime.remove_tray(id);
    return Json(nullptr);
}

Result<Json> tray_set_icon(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    const Json* icon = args.find("icon");
    if (icon == nullptr || icon->is_null()) {
        tray->set_image(nullptr);
        return Json(nullptr);
    }
    TRY(img, image_arg(args, "icon", c));
    tray->set_image(img);
    return Json(nullptr);
}

Result<Json> tray_set_icon_as_template(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(on, args.flag("asTemplate"));
    tray->set_template(on);
    return Json(nullptr);
}

Result<Json> tray_set_menu(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    const Json* menu = args.find("menu");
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
    return done(tray->set_tooltip(tooltip));
}

Result<Json> tray_set_visible(const Args& args, FrameworkCall& c) {
    TRY(tray, target_tray(args, c));
    TRY(visible, args.flag("visible"));
    tray->set_visible(visible);
    return Json(nullptr);
}

// ---- webview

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

// ---- window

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

// ---- plug-ins

// Opening is limited to web and mail addresses and phone numbers: nothing
// that runs a program or opens a local file.
Result<Json> shell_open(const Args& args, FrameworkCall&) {
    TRY(target, args.text("path"));
    TRY(with, args.optional_text("with"));
    if (with) return fail("opening with a named program is not allowed");
    const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == "http" || scheme == "https") && !url.host().isEmpty();
    const bool contact = (scheme == "mailto" || scheme == "tel") && !url.path().isEmpty();
    if (!url.isValid() || !(web || contact)) return fail("not allowed to open: " + target);
    if (!QDesktopServices::openUrl(url)) return fail("could not open " + target);
    return Json(nullptr);
}

// Reads on a worker: a large file must not hold up the window.
Result<std::optional<Json>> fs_read_file(const Args& args, FrameworkCall& c) {
    TRY(path, args.text("path"));
    c.runtime.spawn([scope = FileScope(c.scopes, c.runtime.resource_dir()), path = std::move(path),
                     answer = c.answer_later] {
        auto bytes = scope.read_file(path, kMaxReadBytes);
        if (!bytes) return answer(std::unexpected(bytes.error()));
        answer(json_text(Json(QByteArray::fromStdString(*bytes).toBase64().toStdString())));
    });
    return std::nullopt;
}

// Adapts a command that always answers at once.
template <Result<Json> (*F)(const Args&, FrameworkCall&)>
Result<std::optional<Json>> now(const Args& args, FrameworkCall& c) {
    auto r = F(args, c);
    if (!r) return std::unexpected(r.error());
    return std::optional<Json>(std::move(*r));
}

const std::map<std::string, Command, std::less<>>& table() {
    static const std::map<std::string, Command, std::less<>> kTable{
        {"plugin:app|bundle_type", now<app_bundle_type>},
        {"plugin:app|framework_version", now<app_framework_version>},
        {"plugin:app|identifier", now<app_identifier>},
        {"plugin:app|name", now<app_name>},
        {"plugin:app|version", now<app_version>},
        {"plugin:event|emit", now<event_emit>},
        {"plugin:event|emit_to", now<event_emit_to>},
        {"plugin:event|listen", now<event_listen>},
        {"plugin:event|unlisten", now<event_unlisten>},
        {"plugin:image|from_bytes", now<image_from_bytes>},
        {"plugin:image|new", now<image_new>},
        {"plugin:image|rgba", now<image_rgba>},
        {"plugin:image|size", now<image_size>},
        {"plugin:path|basename", now<path_basename>},
        {"plugin:path|dirname", now<path_dirname>},
        {"plugin:path|extname", now<path_extname>},
        {"plugin:path|is_absolute", now<path_is_absolute>},
        {"plugin:path|join", now<path_join>},
        {"plugin:path|normalize", now<path_normalize>},
        {"plugin:path|resolve", now<path_resolve>},
        {"plugin:path|resolve_directory", now<path_resolve_directory>},
        {"plugin:resources|close", now<resources_close>},
        {"plugin:tray|get_by_id", now<tray_get_by_id>},
        {"plugin:tray|new", now<tray_new>},
        {"plugin:tray|remove_by_id", now<tray_remove_by_id>},
        {"plugin:tray|set_icon", now<tray_set_icon>},
        {"plugin:tray|set_icon_as_template", now<tray_set_icon_as_template>},
        {"plugin:tray|set_menu", now<tray_set_menu>},
        {"plugin:tray|set_show_menu_on_left_click", now<tray_set_show_menu_on_left_click>},
        {"plugin:tray|set_temp_dir_path", now<tray_set_temp_dir_path>},
        {"plugin:tray|set_title", now<tray_set_title>},
        {"plugin:tray|set_tooltip", now<tray_set_tooltip>},
        {"plugin:tray|set_visible", now<tray_set_visible>},
        {"plugin:webview|get_all_webviews", now<webview_get_all>},
        {"plugin:webview|internal_toggle_devtools", now<webview_toggle_devtools>},
        {"plugin:webview|webview_position", now<webview_position>},
        {"plugin:webview|webview_size", now<webview_size>},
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
        {"plugin:shell|open", now<shell_open>},
        {"plugin:fs|read_file", fs_read_file},
    };
    return kTable;
}

}  // namespace

Result<std::optional<std::string>> run_framework_command(std::string_view name, const Args& args, FrameworkCall& call) {
    const auto& commands = table();
    auto it = commands.find(name);
    Command command = it == commands.end() ? now<not_implemented> : it->second;
    auto result = command(args, call);
    if (!result) return std::unexpected(result.error());
    if (!*result) return std::optional<std::string>();
    return std::optional<std::string>(json_text(**result));
}

std::vector<std::string> implemented_framework_commands() {
    std::vector<std::string> out;
    for (const auto& [name, fn] : table()) out.push_back(name);
    return out;
}

}  // namespace trelvo::desktop::qt
