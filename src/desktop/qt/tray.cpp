#include "desktop/qt/tray.hpp"

#include <QCursor>

#include <functional>
#include <utility>

#include "base/json_text.hpp"
#include "desktop/json_args.hpp"
#include "desktop/qt/icon_place.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/placement_wait.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"
#include "desktop/qt/tray_watch.hpp"

namespace trelvo::desktop::qt {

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
    placement_ = new PlacementWait(icon_, id_);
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
    auto wait = [self = shared_from_this()](std::function<void()> then) {
        if (self->placement_ == nullptr) return then();
        self->placement_->when_placed(std::move(then));
    };
    if (on_main_thread()) return wait(std::move(then));
    if (!post_to_main([wait, then] { wait(then); })) then();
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
