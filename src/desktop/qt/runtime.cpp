/*
 * Qt runtime of the desktop program: it holds the windows, tray icons and page-owned images,
 * routes named events to native and page listeners, and runs tasks on detached threads or two
 * bounded pools. An event is checked, then posted to the main thread, where deliver takes the
 * matching listeners and calls native handlers or sends a callback to the page through its
 * window's transport. State that a page owns is keyed by window label and page generation, so the
 * listeners and images of a replaced document can be told apart and dropped. Screen, cursor and
 * policy calls go onto the main thread through run_on_main, and run wires the Ready and Exit
 * callbacks before entering Qt's event loop.
 */
#include "desktop/qt/runtime.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/page_limits.hpp"
#include "desktop/qt/command_table.hpp"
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
    // The payload is spliced in as it stands, so it must already be JSON, which emit_to checks:
    // event "tick", id 7 and payload 3 give {"event":"tick","id":7,"payload":3}.
    return R"({"event":)" + json_string(event) + R"(,"id":)" + std::to_string(id) + R"(,"payload":)" + payload + "}";
}

// Only ASCII letters, digits and - / : _ may appear, and an empty name is refused: "app:ready"
// passes, "app ready" does not.
bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void report_task_failure(std::string_view what) { TLOG_ERROR(kTarget, "A task ended with an exception: {}", what); }

// Settings shared by both pools: each worker starts detached, names its thread desktop-worker
// before running its body, and reports failures through report_task_failure.
TaskPool::Options pool(std::string name, std::size_t workers, std::size_t queued) {
    return TaskPool::Options{
        .name = std::move(name),
        .workers = workers,
        .queued = queued,
        .start_thread =
            [](std::function<void()> body) {
                return TaskPool::start_detached([body = std::move(body)] {
                    log::set_thread_name("desktop-worker");
                    body();
                });
            },
        .report_failure = report_task_failure,
    };
}

}  // namespace

// calls_ gets the runtime itself with the handler and plugins; tasks and framework work get
// separate pools, each with its own worker count and queue bound.
QtRuntime::QtRuntime(AppContext context, std::vector<Plugin> plugins, CommandHandler handler)
    : context_(std::move(context)),
      calls_(*this, std::move(handler), std::move(plugins)),
      tasks_(pool("task", kTaskWorkers, kTaskQueue)),
      work_(pool("framework", kFrameworkWorkers, kFrameworkQueue)) {}

QtRuntime::~QtRuntime() = default;

// ---- named events

EventId QtRuntime::listen(std::string event, EventHandler handler) {
    // The third argument is false here and true in listen_once; that is the only difference
    // between the two.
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
    // An empty payload is sent as JSON null rather than refused.
    if (json_payload.empty()) json_payload = "null";
    if (!Json::accept(json_payload)) return fail("the payload of event " + std::string(event) + " is not JSON");
    // Periodic events nobody listens to would only wake the main thread.
    if (!listeners_.any(std::string(event), window)) {
        // With no listener the event is dropped, but a call made while no Qt application exists
        // still reports it.
        if (QCoreApplication::instance() == nullptr) return fail("the application is not running");
        return {};
    }
    // The posted closures hold a shared pointer, so the runtime stays alive for any delivery still
    // queued.
    auto self = shared_from_this();
    bool posted = false;
    // On the main thread each emit posts a delivery of its own; no payload is merged.
    if (on_main_thread()) {
        posted = post_to_main([self, e = std::string(event), p = std::move(json_payload), w = std::move(window)] {
            self->deliver(e, p, w);
        });
    } else {
        // From another thread: a newer payload merges into the one waiting.
        std::string key = std::string(event) + '\n' + window.value_or("");
        posted = post_latest_to_main(waiting_, std::move(key), std::move(json_payload),
                                     [self, e = std::string(event), w = std::move(window)](const std::string& payload) {
                                         self->deliver(e, payload, w);
                                     });
    }
    // Either way, a post that fails means there is no application to deliver to.
    if (!posted) return fail("the application is not running");
    return {};
}

void QtRuntime::deliver(const std::string& event, const std::string& payload, const std::optional<std::string>& window) {
    for (auto& [id, entry] : listeners_.take(event, window)) {
        // A native listener is called directly; a page listener gets the event record through its
        // window.
        if (entry.native) {
            entry.native(Event{id, event, payload});
        } else if (entry.page) {
            send_callback(*entry.page, event_record(event, id, payload));
        }
    }
}

Result<EventId> QtRuntime::listen_page(std::string event, PageCallback target) {
    // Each page has a cap on its listeners, counted per window and generation, so a reloaded page
    // counts from its own listeners.
    if (auto room = check_listener_room(listeners_.page_count(target.window, target.generation)); !room) {
        return std::unexpected(room.error());
    }
    return listeners_.add_page(std::move(event), std::move(target));
}

void QtRuntime::send_callback(const PageCallback& target, const std::string& payload_json) {
    auto w = window(target.window);
    // The callback is dropped without a word when the window is gone, its page was reloaded since
    // the listener was made, or it has no transport.
    if (!w || w->generation() != target.generation || w->transport() == nullptr) return;
    w->transport()->callback(target.handler, payload_json);
}

void QtRuntime::page_reloaded(QtWindow& window) {
    listeners_.drop_page(window.label(), window.generation());
    // The new document cannot know the old one's ids, so nothing could ever close these.
    std::erase_if(images_, [&](const auto& entry) {
        // Only this window's images from other generations go; those of the current page stay.
        return entry.second.window == window.label() && entry.second.generation != window.generation();
    });
}

// ---- tasks

void QtRuntime::spawn(Task task) {
    auto shared = std::make_shared<Task>(std::move(task));
    auto started = TaskPool::start_detached([shared] {
        log::set_thread_name("desktop-worker");
        // Every exception is caught and logged, so none leaves the detached thread.
        try {
            (*shared)();
        } catch (const std::exception& e) {
            report_task_failure(e.what());
        } catch (...) {
            report_task_failure("an unknown exception");
        }
    });
    // The caller is not told that no thread started; it is only logged.
    if (!started) TLOG_ERROR(kTarget, "Could not start a thread for a task: {}", started.error().message);
}

// Unlike spawn, the task waits in the bounded task pool, and a refusal from submit goes back to
// the caller.
Result<void> QtRuntime::run_task(Task task) { return tasks_.submit(std::move(task)); }

void QtRuntime::run_work(Answer answer, std::move_only_function<void(Answer)> work) {
    // The answer sits in a shared pointer, so it can still be rejected here when submit refuses
    // the job and the closure holding it is gone.
    auto pending = std::make_shared<Answer>(std::move(answer));
    auto queued = work_.submit([pending, work = std::move(work)]() mutable { work(std::move(*pending)); });
    if (!queued) pending->reject(queued.error().message);
}

// ---- windows, trays, screens

Result<void> QtRuntime::create_windows() {
    // One profile, picked from the app's assets, serves every window created.
    auto* profile = profile_for(context_.assets);
    for (const auto& config : context_.config.windows) {
        // Windows whose config says not to create them are skipped; a duplicate label stops with
        // an error and leaves the windows made so far in place.
        if (!config.create) continue;
        if (windows_.contains(config.label)) return fail("two windows with the label " + config.label);
        // The window holds only a weak pointer back to the runtime.
        auto w = std::make_shared<QtWindow>(config, weak_from_this());
        w->create(profile, QIcon(), policy_);
        windows_.emplace(config.label, std::move(w));
    }

    // Decoded once the pages load, as it loads the image readers; windows
    // without an icon of their own take the application's when it is set.
    QIcon icon;
    if (context_.default_window_icon && context_.assets) {
        if (auto asset = context_.assets->find(*context_.default_window_icon)) {
            // A missing asset, failed decompression or data that is not a valid PNG leaves the
            // icon unset, without an error.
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
    // Null for an unknown label.
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<QtWindow>> QtRuntime::windows() const {
    std::vector<std::shared_ptr<QtWindow>> out;
    // A copy of the pointers, so callers can walk it while the map changes.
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
    // The duplicate check, the room check, the creation and the insert all happen under one lock,
    // so two callers cannot both pass with the same id or the last free place.
    if (trays_.contains(id)) return fail("a tray icon with the id " + id + " already exists");
    if (auto room = check_tray_room(trays_.size()); !room) return std::unexpected(room.error());
    auto t = std::make_shared<QtTray>(id, std::move(handler), weak_from_this());
    t->create();
    trays_.emplace(std::move(id), t);
    return t;
}

bool QtRuntime::remove_tray(std::string_view id) {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(id);
    if (it == trays_.end()) return false;
    // Erasing drops only the runtime's reference; the tray lives on while others hold it.
    trays_.erase(it);
    return true;
}

Result<void> QtRuntime::image_room(const PageCallback& owner, std::size_t more_bytes) const {
    auto w = window(owner.window);
    // A closed window or a reloaded page has no room at all.
    if (!w || w->generation() != owner.generation) return fail("the page that asked for the image is gone");
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const auto& [rid, owned] : images_) {
        if (owned.window != owner.window || owned.generation != owner.generation) continue;
        ++count;
        bytes += owned.bytes();
    }
    // Count and bytes cover only the images of this page, by window and generation;
    // check_image_room weighs more_bytes against them.
    return check_image_room(count, bytes, more_bytes);
}

Result<uint32_t> QtRuntime::keep_image_place(const PageCallback& owner, std::size_t bytes) {
    if (auto room = image_room(owner, bytes); !room) return std::unexpected(room.error());
    uint32_t rid = ++next_rid_;
    // The place holds a null image and the declared size, so it counts against the page's room
    // before any image arrives.
    images_.emplace(rid, OwnedImage{QImage(), bytes, QIcon(), owner.window, owner.generation});
    return rid;
}

Result<uint32_t> QtRuntime::fill_image_place(uint32_t rid, QImage image) {
    auto it = images_.find(rid);
    // A rid that was never kept, was freed or dropped on reload, or is already filled gets the
    // same error.
    if (it == images_.end() || !it->second.image.isNull()) return fail("the page that asked for the image is gone");
    // A place kept for 4000 bytes refuses a 32×32 ARGB32 image of 4096 bytes and is erased, so the
    // page must keep a new place.
    if (static_cast<std::size_t>(image.sizeInBytes()) > it->second.place_bytes) {
        images_.erase(it);
        return fail("the image is larger than its header said");
    }
    it->second.image = std::move(image);
    return rid;
}

void QtRuntime::free_image_place(uint32_t rid) {
    auto it = images_.find(rid);
    // Only an unfilled place is freed here; a filled image goes through close_resource.
    if (it != images_.end() && it->second.image.isNull()) images_.erase(it);
}

const QImage* QtRuntime::image(uint32_t rid) const {
    auto it = images_.find(rid);
    return it == images_.end() || it->second.image.isNull() ? nullptr : &it->second.image;
}

std::optional<QIcon> QtRuntime::icon(uint32_t rid) {
    auto it = images_.find(rid);
    if (it == images_.end() || it->second.image.isNull()) return std::nullopt;
    auto& owned = it->second;
    // The icon is made on the first request and kept beside the image for later ones.
    if (owned.icon.isNull()) owned.icon = QIcon(QPixmap::fromImage(owned.image));
    return owned.icon;
}

// Closes any image, filled or not; true only when the rid existed.
bool QtRuntime::close_resource(uint32_t rid) { return images_.erase(rid) > 0; }

std::filesystem::path QtRuntime::resource_dir() const {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

bool QtRuntime::inspector_enabled() const {
    const char* v = std::getenv("TRELVO_WEB_INSPECTOR");
    // Only the exact value "1" turns the inspector on; unset, empty or anything else leaves it
    // off.
    return v != nullptr && std::string_view(v) == "1";
}

Result<std::optional<Monitor>> QtRuntime::primary_monitor() {
    // Screens are read on the main thread through run_on_main; with no primary screen the answer
    // is an empty optional, not an error.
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
        // A point outside every screen gives an empty optional.
        QScreen* s = screen_at_physical(x, y);
        if (s == nullptr) return std::optional<Monitor>{};
        return std::optional<Monitor>(to_monitor(s));
    });
}

Result<PhysicalPosition<double>> QtRuntime::cursor_position() {
    // QCursor::pos gives device-independent pixels, which are passed through to_physical for the
    // answer.
    return run_on_main([]() -> Result<PhysicalPosition<double>> { return to_physical(QPointF(QCursor::pos())); });
}

Result<void> QtRuntime::set_activation_policy(platform::ActivationPolicy policy) {
    auto self = shared_from_this();
    // The policy is stored for windows created later, then applied to each existing window, all on
    // the main thread.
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
    // Exit comes from aboutToQuit; Ready is posted, so it runs only once exec is handling events.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [self] {
        if (self->run_callback_) self->run_callback_(self->handle(), RunEvent::Exit);
    });
    post_to_main([self] {
        if (self->run_callback_) self->run_callback_(self->handle(), RunEvent::Ready);
    });
    // Blocks in Qt's event loop and returns its exit code.
    return QApplication::exec();
}

}  // namespace trelvo::desktop::qt
