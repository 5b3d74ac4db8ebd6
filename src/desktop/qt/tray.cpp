#include "desktop/qt/tray.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "desktop/json_args.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"

namespace trelvo::desktop::qt {
namespace {

// The icon's rectangle in physical pixels; empty while no tray shows it.
std::optional<Rect> physical_rect(const QSystemTrayIcon* icon) {
    const QRect g = icon ? icon->geometry() : QRect();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    QScreen* s = QGuiApplication::screenAt(g.center());
    const double ratio = s ? s->devicePixelRatio() : 1.0;
    auto p = to_physical(QPointF(g.topLeft()));
    return Rect{PhysicalPosition<int32_t>{static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))},
                PhysicalSize<uint32_t>{static_cast<uint32_t>(std::lround(g.width() * ratio)),
                                       static_cast<uint32_t>(std::lround(g.height() * ratio))}};
}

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
            send("DoubleClick", "Left", nullptr);
            break;
        default:
            break;
    }
}

std::string QtTray::event_json(const char* type, const char* button, const char* state) const {
    auto cursor = to_physical(QPointF(QCursor::pos()));
    Json rect = {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 0}, {"height", 0}}}};
    if (auto r = physical_rect(icon_)) {
        auto p = std::get<PhysicalPosition<int32_t>>(r->position);
        auto s = std::get<PhysicalSize<uint32_t>>(r->size);
        rect = {{"position", {{"x", p.x}, {"y", p.y}}}, {"size", {{"width", s.width}, {"height", s.height}}}};
    }
    Json out = {{"type", type}, {"id", id_}, {"position", {{"x", cursor.x}, {"y", cursor.y}}}, {"rect", rect}};
    if (button != nullptr) out["button"] = button;
    if (state != nullptr) out["buttonState"] = state;
    return dump(out);
}

Result<std::optional<Rect>> QtTray::rect() {
    auto self = shared_from_this();
    return run_on_main([self]() -> Result<std::optional<Rect>> { return physical_rect(self->icon_); });
}

Result<void> QtTray::set_tooltip(std::optional<std::string> tooltip) {
    auto self = shared_from_this();
    return run_on_main([self, t = std::move(tooltip)]() -> Result<void> {
        if (self->icon_ == nullptr) return fail("tray icon " + self->id_ + " was removed");
        self->icon_->setToolTip(t ? QString::fromStdString(*t) : QString());
        return {};
    });
}

void QtTray::set_image(const QImage* image) {
    if (icon_ == nullptr) return;
    icon_->setIcon(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
    // A tray shows nothing without an image; show it once it has one.
    if (image != nullptr && wanted_visible_) icon_->show();
}

void QtTray::set_visible(bool visible) {
    wanted_visible_ = visible;
    if (icon_ == nullptr) return;
    if (!visible) {
        icon_->hide();
    } else if (!icon_->icon().isNull()) {
        icon_->show();
    }
}

}  // namespace trelvo::desktop::qt
