#include "desktop/qt/tray.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"

namespace trelvo::desktop::qt {
namespace {

using namespace std::chrono_literals;

// How long a placement waits for a tray host that has the icon but has not
// embedded it yet (a loaded desktop, a host that is starting), and how often
// it looks meanwhile. The main thread goes on with its events in between.
constexpr auto kEmbedWait = 1000ms;
constexpr auto kEmbedPoll = 20ms;
// How often the icon's place is checked, so a shown window can follow it.
constexpr int kWatchIntervalMs = 250;

// Where the icon is: a rectangle in physical pixels, or none; when a tray
// host holds the icon's window but has not shown it yet, that window's id.
struct IconPlace {
    std::optional<Rect> rect;
    WId pending = 0;
};

bool on_a_screen(const PhysicalArea& a) {
    return a.size.width > 0 && a.size.height > 0 &&
           screen_at_physical(a.position.x + a.size.width / 2.0, a.position.y + a.size.height / 2.0) != nullptr;
}

Rect to_rect(const PhysicalArea& a) { return Rect{a.position, a.size}; }

// The window Qt's X11 tray shows this icon in. Qt reports the icon's geometry
// as that window's, so the two match.
QWidget* icon_window(const QSystemTrayIcon* icon) {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys") || w->objectName() == QStringLiteral("QSystemTrayIconSys")) found.push_back(w);
    }
    if (found.size() == 1) return found.front();
    const QRect g = icon->geometry();
    for (QWidget* w : found) {
        if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) == g) return w;
    }
    return nullptr;
}

// Qt's geometry, where the desktop has no native answer.
std::optional<Rect> toolkit_rect(const QSystemTrayIcon* icon) {
    const QRect g = icon->geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    QScreen* s = QGuiApplication::screenAt(g.center());
    if (s == nullptr) return std::nullopt;
    const double ratio = s->devicePixelRatio();
    auto p = to_physical(QPointF(g.topLeft()));
    return Rect{PhysicalPosition<int32_t>{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))},
                PhysicalSize<uint32_t>{static_cast<uint32_t>(std::lround(g.width() * ratio)),
                                       static_cast<uint32_t>(std::lround(g.height() * ratio))}};
}

// Before a tray host embeds the icon, Qt reports its unembedded window at
// (0, 0); that is no place on the tray, so only an embedded, shown window counts.
IconPlace icon_place(const QSystemTrayIcon* icon) {
    if (icon == nullptr || !icon->isVisible()) return {};
    if (QWidget* w = icon_window(icon); w != nullptr && w->internalWinId() != 0) {
        if (auto native = native_window(w->internalWinId())) {
            if (native->embedded && native->viewable && on_a_screen(native->area)) return {to_rect(native->area), 0};
            return {std::nullopt, w->internalWinId()};
        }
    }
    return {toolkit_rect(icon), 0};
}

// Whether a window of ours other than the icon's own is on screen: only
// then can a window need to follow the icon.
bool a_window_is_shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->inherits("QSystemTrayIconSys") && w->objectName() != QStringLiteral("QSystemTrayIconSys"))
            return true;
    }
    return false;
}

// One watch for every tray icon: one application-wide filter that hears
// windows show and hide, and one timer that runs only while a window of ours
// is shown and an icon may be in a tray host, and that looks only at those
// icons. What it costs follows what is shown, not how many icons exist.
class TrayWatch final : public QObject {
public:
    static TrayWatch& instance() {
        static QPointer<TrayWatch> watch;
        if (watch.isNull()) watch = new TrayWatch(qApp);
        return *watch;
    }

    void add(std::weak_ptr<QtTray> tray) {
        trays_.push_back(std::move(tray));
        changed();
    }

    // Something that decides whether to watch changed; looked at once the
    // toolkit has settled the windows' state.
    void changed() {
        if (update_queued_) return;
        update_queued_ = true;
        QTimer::singleShot(0, this, [this] {
            update_queued_ = false;
            update();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            changed();
        return false;
    }

private:
    explicit TrayWatch(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
        timer_->setInterval(kWatchIntervalMs);
        connect(timer_, &QTimer::timeout, this, [this] { look(); });
        qApp->installEventFilter(this);
    }

    std::vector<std::shared_ptr<QtTray>> shown_trays() {
        std::erase_if(trays_, [](const auto& weak) { return weak.expired(); });
        std::vector<std::shared_ptr<QtTray>> out;
        for (const auto& weak : trays_) {
            if (auto tray = weak.lock(); tray && tray->shown()) out.push_back(std::move(tray));
        }
        return out;
    }

    void update() {
        const bool watch = a_window_is_shown() && !shown_trays().empty();
        if (watch == timer_->isActive()) return;
        if (!watch) {
            timer_->stop();
            for (const auto& weak : trays_) {
                if (auto tray = weak.lock()) tray->stop_watching();
            }
            return;
        }
        look();
        timer_->start();
    }

    void look() {
        auto trays = shown_trays();
        if (trays.empty()) return update();
        for (const auto& tray : trays) tray->watch();
    }

    QTimer* timer_;
    std::vector<std::weak_ptr<QtTray>> trays_;
    bool update_queued_ = false;
};

}  // namespace

QtTray::QtTray(std::string id, std::optional<PageCallback> handler, std::weak_ptr<QtRuntime> runtime)
    : id_(std::move(id)), handler_(std::move(handler)), runtime_(std::move(runtime)) {}

QtTray::~QtTray() {
    if (icon_ != nullptr) icon_->deleteLater();
}

void QtTray::create() {
    icon_ = new QSystemTrayIcon();
    std::weak_ptr<QtTray> weak = weak_from_this();
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [weak](QSystemTrayIcon::ActivationReason reason) {
        if (auto self = weak.lock()) self->pressed(reason);
    });
    // Tray hosts give no notice when they embed an icon late, restart, or
    // move with their panel; looking now and then is what works with all of
    // them. Only while a window is shown, though: a hidden one is placed
    // afresh when it shows, and an idle program should not wake up.
    TrayWatch::instance().add(weak);
}

bool QtTray::shown() const { return icon_ != nullptr && icon_->isVisible(); }

void QtTray::watch() {
    auto place = icon_place(icon_);
    if (!watching_) {
        watching_ = true;
        last_rect_ = place.rect;
        return;
    }
    if (place.rect == last_rect_) return;
    last_rect_ = place.rect;
    if (place.rect) moved();
}

void QtTray::moved() {
    std::function<void()> handler;
    {
        std::lock_guard lock(moved_mutex_);
        handler = moved_handler_;
    }
    if (handler) handler();
}

void QtTray::on_moved(std::function<void()> handler) {
    std::lock_guard lock(moved_mutex_);
    moved_handler_ = std::move(handler);
}

void QtTray::pressed(QSystemTrayIcon::ActivationReason reason) {
    auto rt = runtime_.lock();
    if (!rt || !handler_) return;
    auto send = [&](const char* type, const char* button, const char* state) {
        rt->send_callback(*handler_, event_json(type, button, state));
    };
    // The toolkit reports a whole click; the page sees its press and release.
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            send("Click", "Left", "Down");
            send("Click", "Left", "Up");
            break;
        case QSystemTrayIcon::Context:
            send("Click", "Right", "Down");
            send("Click", "Right", "Up");
            break;
        case QSystemTrayIcon::MiddleClick:
            send("Click", "Middle", "Down");
            send("Click", "Middle", "Up");
            break;
        case QSystemTrayIcon::DoubleClick:
            // The toolkit reports the second press of a quick pair only as
            // this; it is a press all the same, and the page toggles on presses.
            send("Click", "Left", "Down");
            send("Click", "Left", "Up");
            send("DoubleClick", "Left", nullptr);
            break;
        default:
            break;
    }
}

std::string QtTray::event_json(const char* type, const char* button, const char* state) const {
    auto cursor = to_physical(QPointF(QCursor::pos()));
    Json rect = {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 0}, {"height", 0}}}};
    if (auto r = icon_place(icon_).rect) {
        auto p = std::get<PhysicalPosition<int32_t>>(r->position);
        auto s = std::get<PhysicalSize<uint32_t>>(r->size);
        rect = {{"position", {{"x", p.x}, {"y", p.y}}}, {"size", {{"width", s.width}, {"height", s.height}}}};
    }
    Json out = {{"type", type}, {"id", id_}, {"position", {{"x", cursor.x}, {"y", cursor.y}}}, {"rect", rect}};
    if (button != nullptr) out["button"] = button;
    if (state != nullptr) out["buttonState"] = state;
    return json_text(out);
}

Result<std::optional<Rect>> QtTray::rect() {
    auto self = shared_from_this();
    return run_on_main([self]() -> Result<std::optional<Rect>> {
        auto place = icon_place(self->icon_);
        if (place.rect) self->last_rect_ = place.rect;
        return place.rect;
    });
}

void QtTray::when_placed(std::function<void()> then) {
    if (on_main_thread()) return wait_for_place(std::move(then));
    auto self = shared_from_this();
    auto wait = [self, then] { self->wait_for_place(then); };
    if (!post_to_main(std::move(wait))) then();
}

void QtTray::wait_for_place(std::function<void()> then) {
    if (!placement_waiters_.empty()) {
        placement_waiters_.push_back(std::move(then));
        return;
    }
    auto place = icon_place(icon_);
    // Waited for once per icon window: a host that stays stuck must not
    // hold up every later placement too.
    if (place.rect || place.pending == 0 || place.pending == given_up_on_) return then();
    placement_waiters_.push_back(std::move(then));
    placement_deadline_ = std::chrono::steady_clock::now() + kEmbedWait;
    poll_for_place();
}

void QtTray::poll_for_place() {
    std::weak_ptr<QtTray> weak = weak_from_this();
    QTimer::singleShot(kEmbedPoll, icon_, [weak] {
        if (auto self = weak.lock()) self->place_polled();
    });
}

void QtTray::place_polled() {
    auto place = icon_place(icon_);
    const bool held = !place.rect && place.pending != 0;
    if (held && std::chrono::steady_clock::now() < placement_deadline_) return poll_for_place();
    if (held) given_up_on_ = place.pending;
    for (auto& then : std::exchange(placement_waiters_, {})) then();
}

Result<void> QtTray::set_tooltip(std::optional<std::string> tooltip) {
    auto self = shared_from_this();
    return run_on_main([self, t = std::move(tooltip)]() -> Result<void> {
        if (self->icon_ == nullptr) return fail("tray icon " + self->id_ + " was removed");
        self->icon_->setToolTip(t ? QString::fromStdString(*t) : QString());
        return {};
    });
}

void QtTray::set_icon(const QIcon& icon) {
    if (icon_ == nullptr) return;
    icon_->setIcon(icon);
    // A tray shows nothing without an image; show it once it has one.
    if (!icon.isNull() && wanted_visible_ && !icon_->isVisible()) {
        icon_->show();
        TrayWatch::instance().changed();
    }
}

void QtTray::set_visible(bool visible) {
    wanted_visible_ = visible;
    if (icon_ == nullptr) return;
    if (!visible) {
        icon_->hide();
        stop_watching();
    } else if (!icon_->icon().isNull()) {
        icon_->show();
    }
    TrayWatch::instance().changed();
}

}  // namespace trelvo::desktop::qt
