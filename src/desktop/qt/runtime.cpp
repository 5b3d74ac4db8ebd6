#include "desktop/qt/runtime.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <thread>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/qt/framework_commands.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/scheme.hpp"
#include "desktop/qt/screens.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/window.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {

constexpr const char* kTarget = "trelvo_desktop";

std::string event_record(const std::string& event, EventId id, const std::string& payload) {
    return R"({"event":)" + json_string(event) + R"(,"id":)" + std::to_string(id) + R"(,"payload":)" + payload + "}";
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<Plugin> plugin_of(std::string_view command) {
    if (command.starts_with("plugin:shell|")) return Plugin::Shell;
    if (command.starts_with("plugin:fs|")) return Plugin::FileSystem;
    return std::nullopt;
}

// Judges the document now in the window: an engine error page carries the
// failed address, yet is not the application's page.
CallAccess access_of(const QtWindow& window) {
    const QUrl url = window.page()->url();
    CallAccess access;
    access.window_label = window.label();
    access.local = WebPage::is_own_origin(url) && !window.page()->showing_error_page();
    access.origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                        .toString()
                        .toStdString();
    return access;
}

}  // namespace

QtRuntime::QtRuntime(AppContext context, std::vector<Plugin> plugins, CommandHandler handler)
    : context_(std::move(context)), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

QtRuntime::~QtRuntime() = default;

// ---- named events

EventId QtRuntime::listen(std::string event, EventHandler handler) {
    return listeners_.add_native(std::move(event), std::move(handler), false);
}

EventId QtRuntime::listen_once(std::string event, EventHandler handler) {
    return listeners_.add_native(std::move(event), std::move(handler), true);
}

void QtRuntime::unlisten(EventId id) { listeners_.remove(id); }

Result<void> QtRuntime::emit(std::string_view event, std::string json_payload) {
    return emit_to(event, std::move(json_payload), std::nullopt);
}

Result<void> QtRuntime::emit_to(std::string_view event, std::string json_payload, std::optional<std::string> window) {
    if (!valid_event_name(event)) return fail("invalid event name: " + std::string(event));
    if (json_payload.empty()) json_payload = "null";
    if (!Json::accept(json_payload)) return fail("the payload of event " + std::string(event) + " is not JSON");
    // Periodic events nobody listens to would only wake the main thread.
    if (!listeners_.any(std::string(event), window)) {
        if (QCoreApplication::instance() == nullptr) return fail("the application is not running");
        return {};
    }
    auto self = shared_from_this();
    bool posted = false;
    if (on_main_thread()) {
        posted = post_to_main([self, e = std::string(event), p = std::move(json_payload), w = std::move(window)] {
            self->deliver(e, p, w);
        });
    } else {
        // From another thread: a newer payload merges into the one waiting.
        std::string key = std::string(event) + '\n' + window.value_or("");
        if (!waiting_.put(key, std::move(json_payload))) return {};
        posted = post_to_main([self, key = std::move(key), e = std::string(event), w = std::move(window)] {
            if (auto payload = self->waiting_.take(key)) self->deliver(e, *payload, w);
        });
        if (!posted) (void)waiting_.take(key);
    }
    if (!posted) return fail("the application is not running");
    return {};
}

void QtRuntime::deliver(const std::string& event, const std::string& payload, const std::optional<std::string>& window) {
    for (auto& [id, entry] : listeners_.take(event, window)) {
        if (entry.native) {
            entry.native(Event{id, event, payload});
        } else if (entry.page) {
            send_callback(*entry.page, event_record(event, id, payload));
        }
    }
}

EventId QtRuntime::listen_page(std::string event, PageCallback target) {
    return listeners_.add_page(std::move(event), std::move(target));
}

void QtRuntime::send_callback(const PageCallback& target, const std::string& payload_json) {
    auto w = window(target.window);
    if (!w || w->generation() != target.generation || w->transport() == nullptr) return;
    w->transport()->callback(target.handler, payload_json);
}

void QtRuntime::page_reloaded(QtWindow& window) {
    listeners_.drop_page(window.label(), window.generation());
    // The new document cannot know the old one's ids, so nothing could ever close these.
    std::erase_if(images_, [&](const auto& entry) {
        return entry.second.window == window.label() && entry.second.generation != window.generation();
    });
}

// ---- tasks

void QtRuntime::spawn(Task task) {
    std::thread([task = std::move(task)]() mutable {
        log::set_thread_name("desktop-worker");
        try {
            task();
        } catch (const std::exception& e) {
            TLOG_ERROR(kTarget, "A task ended with an exception: {}", e.what());
        } catch (...) {
            TLOG_ERROR(kTarget, "A task ended with an unknown exception");
        }
    }).detach();
}

// ---- windows, trays, screens

Result<void> QtRuntime::create_windows() {
    auto* profile = profile_for(context_.assets);
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        if (windows_.contains(config.label)) return fail("two windows with the label " + config.label);
        auto w = std::make_shared<QtWindow>(config, weak_from_this());
        w->create(profile, QIcon(), policy_);
        windows_.emplace(config.label, std::move(w));
    }

    // Decoded once the pages load, as it loads the image readers; windows
    // without an icon of their own take the application's when it is set.
    QIcon icon;
    if (context_.default_window_icon && context_.assets) {
        if (auto asset = context_.assets->find(*context_.default_window_icon)) {
            if (auto png = decompress(*asset)) {
                QImage image = QImage::fromData(QByteArray::fromStdString(*png), "PNG");
                if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
            }
        }
    }
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    return {};
}

std::optional<Window> QtRuntime::get_window(std::string_view label) {
    auto w = window(label);
    if (!w) return std::nullopt;
    return Window(w);
}

std::shared_ptr<QtWindow> QtRuntime::window(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<QtWindow>> QtRuntime::windows() const {
    std::vector<std::shared_ptr<QtWindow>> out;
    for (const auto& [label, w] : windows_) out.push_back(w);
    return out;
}

std::optional<Tray> QtRuntime::get_tray_by_id(std::string_view id) {
    auto t = tray(id);
    if (!t) return std::nullopt;
    return Tray(t);
}

std::shared_ptr<QtTray> QtRuntime::tray(std::string_view id) const {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<QtTray>> QtRuntime::create_tray(std::string id, std::optional<PageCallback> handler) {
    std::lock_guard lock(trays_mutex_);
    if (trays_.contains(id)) return fail("a tray icon with the id " + id + " already exists");
    auto t = std::make_shared<QtTray>(id, std::move(handler), weak_from_this());
    t->create();
    trays_.emplace(std::move(id), t);
    return t;
}

bool QtRuntime::remove_tray(std::string_view id) {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return false;
    trays_.erase(it);
    return true;
}

uint32_t QtRuntime::add_image(QImage image, const QtWindow& owner) {
    uint32_t rid = ++next_rid_;
    images_.emplace(rid, OwnedImage{std::move(image), QIcon(), owner.label(), owner.generation()});
    return rid;
}

const QImage* QtRuntime::image(uint32_t rid) const {
    auto it = images_.find(rid);
    return it == images_.end() ? nullptr : &it->second.image;
}

std::optional<QIcon> QtRuntime::icon(uint32_t rid) {
    auto it = images_.find(rid);
    if (it == images_.end()) return std::nullopt;
    auto& owned = it->second;
    if (owned.icon.isNull()) owned.icon = QIcon(QPixmap::fromImage(owned.image));
    return owned.icon;
}

bool QtRuntime::close_resource(uint32_t rid) { return images_.erase(rid) > 0; }

std::filesystem::path QtRuntime::resource_dir() const {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

bool QtRuntime::inspector_enabled() const {
    const char* v = std::getenv("TRELVO_WEB_INSPECTOR");
    return v != nullptr && std::string_view(v) == "1";
}

Result<std::optional<Monitor>> QtRuntime::primary_monitor() {
    return run_on_main([]() -> Result<std::optional<Monitor>> {
        QScreen* s = QGuiApplication::primaryScreen();
        if (s == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>(to_monitor(s));
    });
}

Result<std::vector<Monitor>> QtRuntime::available_monitors() {
    return run_on_main([]() -> Result<std::vector<Monitor>> {
        std::vector<Monitor> out;
        for (QScreen* s : QGuiApplication::screens()) out.push_back(to_monitor(s));
        return out;
    });
}

Result<std::optional<Monitor>> QtRuntime::monitor_from_point(double x, double y) {
    return run_on_main([x, y]() -> Result<std::optional<Monitor>> {
        QScreen* s = screen_at_physical(x, y);
        if (s == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>(to_monitor(s));
    });
}

Result<PhysicalPosition<double>> QtRuntime::cursor_position() {
    return run_on_main([]() -> Result<PhysicalPosition<double>> { return to_physical(QPointF(QCursor::pos())); });
}

Result<void> QtRuntime::set_activation_policy(platform::ActivationPolicy policy) {
    auto self = shared_from_this();
    return run_on_main([self, policy]() -> Result<void> {
        self->policy_ = policy;
        for (auto& [label, w] : self->windows_) w->apply_policy(policy);
        return {};
    });
}

// ---- the application

AppHandle QtRuntime::handle() { return AppHandle(shared_from_this()); }

int QtRuntime::run(RunCallback callback) {
    run_callback_ = std::move(callback);
    auto self = shared_from_this();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [self] {
        if (self->run_callback_) self->run_callback_(self->handle(), RunEvent::Exit);
    });
    QTimer::singleShot(0, qApp, [self] {
        if (self->run_callback_) self->run_callback_(self->handle(), RunEvent::Ready);
    });
    return QApplication::exec();
}

// ---- the page bridge

void QtRuntime::dispatch(QtWindow& caller, int64_t call_id, std::string name, std::string arguments) {
    const CallAccess access = access_of(caller);
    const PageCallback reply_to{caller.label(), call_id, caller.generation()};
    std::weak_ptr<QtRuntime> weak = weak_from_this();

    // Answers may come from any thread; they go out on the main thread, to
    // the page load that asked.
    auto answer = [weak, reply_to](bool ok, std::string text) {
        if (ok && !Json::accept(text)) {
            ok = false;
            text = "the command answered with invalid JSON";
        }
        post_to_main([weak, reply_to, ok, text = std::move(text)] {
            auto self = weak.lock();
            auto w = self ? self->window(reply_to.window) : nullptr;
            if (!w || w->generation() != reply_to.generation) return;
            w->transport()->answer(reply_to.handler, ok, text);
        });
    };

    // The engine's error page gets no command at all, the program's own included.
    if (caller.page()->showing_error_page()) {
        return answer(false, "command " + name + " is not available to an error page");
    }

    if (name.starts_with("plugin:")) {
        auto scopes = context_.access.check(name, access);
        if (!scopes) return answer(false, scopes.error().message);
        if (auto plugin = plugin_of(name); plugin && std::ranges::find(plugins_, *plugin) == plugins_.end()) {
            return answer(false, "plugin of " + name + " is not registered");
        }
        auto args = Args::parse(name, arguments);
        if (!args) return answer(false, args.error().message);
        FrameworkCall call{*this, caller, reply_to, *scopes, [answer](Result<std::string> later) {
                               later ? answer(true, std::move(*later)) : answer(false, later.error().message);
                           }};
        auto result = run_framework_command(name, *args, call);
        if (!result) return answer(false, result.error().message);
        if (*result) answer(true, std::move(**result));
        return;
    }

    auto slot = ReplySlot::create(answer);
    bool handled = false;
    if (handler_) {
        try {
            handled = handler_(CommandCall{name, arguments.empty() ? "{}" : arguments, slot->responder(), access});
        } catch (const std::exception& e) {
            TLOG_ERROR(kTarget, "Command {} failed: {}", name, e.what());
            slot->answer(false, "command " + name + " failed: " + e.what());
        }
    }
    slot->dispatch_finished(handled, command_not_found(name));
}

}  // namespace trelvo::desktop::qt
