#include "desktop/qt/window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWindow>

#include <cmath>

#include "base/float_text.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/native_window.hpp"
#include "desktop/qt/page_bridge.hpp"
#include "desktop/qt/page_watchdog.hpp"
#include "desktop/qt/paint_when_sized.hpp"
#include "desktop/qt/pending_shrink.hpp"
#include "desktop/qt/renderer_revival.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/screens.hpp"
#include "log/log.hpp"
#include "platform/collection_behavior.hpp"

namespace trelvo::desktop::qt {

QtWindow::QtWindow(WindowConfig config, std::weak_ptr<QtRuntime> runtime)
    : config_(std::move(config)), runtime_(std::move(runtime)) {}

template <class F>
auto QtWindow::on_view(F&& f) -> std::invoke_result_t<F> {
    auto self = shared_from_this();
    return run_on_main([self, &f]() -> std::invoke_result_t<F> {
        if (self->view_ == nullptr) return fail("window " + self->config_.label + " was not created");
        return f();
    });
}

void QtWindow::create(QWebEngineProfile* profile, const QIcon& icon, platform::ActivationPolicy policy) {
    std::weak_ptr<QtWindow> weak = weak_from_this();
    view_ = new WebView([weak](const WindowEvent& e) {
        if (auto self = weak.lock()) self->fire(e);
    });
    page_ = new WebPage(profile, config_.label, page_url(config_.url), view_);
    page_->setBackgroundColor(config_.transparent ? QColor(Qt::transparent) : QColor(Qt::white));

    auto* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, !config_.javascript_disabled);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

    // The view and its page may outlive this window: each handler reaches it
    // through the weak handle only.
    transport_ = install_page_bridge(*page_, config_.label, [weak](int64_t id, std::string name, std::string args) {
        auto self = weak.lock();
        if (!self) return;
        if (auto rt = self->runtime_.lock()) rt->calls().dispatch(*self, id, std::move(name), std::move(args));
    });
    // Listeners and pending answers belong to one document; the engine's load
    // signals also come for navigations that are refused, so they cannot say.
    QObject::connect(page_, &WebPage::documentReplacing, page_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        ++self->generation_;
        if (auto rt = self->runtime_.lock()) rt->page_reloaded(*self);
    });

    // A page that stops answering has its renderer ended, and then comes back like any other.
    new PageWatchdog(*page_, *transport_, config_.label);
    // A page whose renderer ended is loaded anew; it goes through its whole start-up again.
    new RendererRevival(*page_, config_.label, [weak] {
        if (auto self = weak.lock()) self->page_->setUrl(page_url(self->config_.url));
    });

    view_->setPage(page_);
    view_->setWindowTitle(QString::fromStdString(config_.title));
    if (!icon.isNull()) view_->setWindowIcon(icon);
    view_->setAcceptDrops(false);
    // The engine's own context menu offers the inspector; only a developer who asked gets it.
    auto rt = runtime_.lock();
    view_->setContextMenuPolicy(rt && rt->inspector_enabled() ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    if (config_.transparent) {
        view_->setAttribute(Qt::WA_TranslucentBackground);
        view_->setStyleSheet(QStringLiteral("background: transparent"));
    }
    policy_ = policy;
    apply_flags();
    WebView* view = view_;
    shrink_ = new PendingShrink(view, [view](int from) { return native_clear_below(view->winId(), from); });
    paint_when_sized_ = new PaintWhenSized(
        view,
        [view](QSize size) -> std::optional<bool> {
            const auto native = native_window(view->winId());
            if (!native) return std::nullopt;
            return native->area.size == physical_size(size, view->devicePixelRatioF());
        },
        [view](bool on) {
            if (!on) return clip_native(view->winId(), std::nullopt);
            const auto native = native_window(view->winId());
            return native && clip_native(view->winId(), native->area.size);
        });

    const QSize size(static_cast<int>(std::lround(config_.width)), static_cast<int>(std::lround(config_.height)));
    if (config_.resizable) {
        view_->resize(size);
    } else {
        view_->setFixedSize(size);
    }
    if (config_.x && config_.y) {
        view_->move(static_cast<int>(std::lround(*config_.x)), static_cast<int>(std::lround(*config_.y)));
    } else if (config_.center && QGuiApplication::primaryScreen()) {
        view_->move(QGuiApplication::primaryScreen()->availableGeometry().center() - view_->rect().center());
    }
    page_->setUrl(page_url(config_.url));
    if (config_.visible) view_->show();
}

void QtWindow::apply_policy(platform::ActivationPolicy policy) {
    policy_ = policy;
    apply_flags();
}

void QtWindow::apply_flags() {
    auto hints = platform::collection_behavior::hints(behavior_bits_.load());
    Qt::WindowFlags flags = Qt::Window;
    if (!config_.decorations) flags |= Qt::FramelessWindowHint;
    if (!config_.shadow) flags |= Qt::NoDropShadowWindowHint;
    if (!platform::has_taskbar_entry(policy_) || config_.skip_taskbar) flags |= Qt::Tool;
    if (config_.always_on_top || hints.above_fullscreen) flags |= Qt::WindowStaysOnTopHint;
    if (config_.always_on_bottom) flags |= Qt::WindowStaysOnBottomHint;
    if (!config_.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
    if (view_->windowFlags() == flags) return;
    // Once the native window exists, change its flags in place: re-creating it
    // (what setWindowFlags does) loses sizes set while it is hidden.
    if (QWindow* handle = view_->windowHandle()) {
        view_->overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    view_->setWindowFlags(flags);
}

void QtWindow::fire(const WindowEvent& event) {
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(handlers_mutex_);
        handlers = handlers_;
    }
    for (auto& h : handlers) h(event);
}

void QtWindow::on_window_event(WindowEventHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    handlers_.push_back(std::move(handler));
}

Result<void> QtWindow::show() {
    return on_view([&]() -> Result<void> {
        clear_exposed_parts();
        // A hidden window has nothing drawn to wait for.
        if (!view_->isVisible()) shrink_->cancel();
        if (requested_size_ && view_->size() != *requested_size_ && !shrink_->waiting()) apply_size(*requested_size_);
        view_->show();
        surfaces_changed();
        return {};
    });
}

Result<void> QtWindow::hide() {
    return on_view([&]() -> Result<void> {
        view_->hide();
        surfaces_changed();
        return {};
    });
}

Result<void> QtWindow::set_focus() {
    return on_view([&]() -> Result<void> {
        view_->raise();
        view_->activateWindow();
        view_->setFocus(Qt::OtherFocusReason);
        return {};
    });
}

Result<void> QtWindow::minimize() {
    return on_view([&]() -> Result<void> {
        if (!config_.minimizable) return fail("window " + config_.label + " cannot be minimized");
        view_->showMinimized();
        return {};
    });
}

Result<void> QtWindow::unminimize() {
    return on_view([&]() -> Result<void> {
        if (view_->isMinimized()) view_->setWindowState(view_->windowState() & ~Qt::WindowMinimized);
        return {};
    });
}

Result<void> QtWindow::set_size(LogicalSize size) {
    return on_view([&]() -> Result<void> {
        if (!(size.width >= 1 && size.height >= 1) || size.width > 100000 || size.height > 100000) {
            return fail("invalid window size " + float_text(size.width) + "x" + float_text(size.height) +
                        ": width and height must be between 1 and 100000");
        }
        const QSize target(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
        requested_size_ = target;
        // Shorter only: the window keeps its height until the page's shorter
        // content is on screen. Growing is at once; what the page has not
        // drawn yet shows as transparent.
        if (config_.transparent && target.width() == view_->width() && target.height() < view_->height()) {
            std::weak_ptr<QtWindow> weak = weak_from_this();
            shrink_->request(target.height(), [weak, target] {
                auto self = weak.lock();
                if (self && self->requested_size_ == target) self->apply_size(target);
            });
            return {};
        }
        shrink_->cancel();
        apply_size(target);
        return {};
    });
}

void QtWindow::apply_size(QSize s) {
    clear_exposed_parts();
    paint_when_sized_->resizing(s);
    // A window the user may not resize keeps minimum = maximum.
    auto set = [&](QSize to) { config_.resizable ? view_->resize(to) : view_->setFixedSize(to); };
    set(s);
    if (view_->size() != s) {
        // A window hidden in the same turn it was shown can get its old size
        // back from a late geometry event, after which setting the same size
        // again is ignored; a real change in between makes it take.
        view_->setMinimumSize(0, 0);
        view_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        view_->resize(s + QSize(1, 0));
        set(s);
    }
    // Qt resizes from its whole logical position, which may be a pixel off
    // the device pixel the window was put on.
    if (requested_position_) apply_position(*requested_position_);
    surfaces_changed();
}

// A transparent window shows nothing, rather than a block of white or black,
// where it has grown and the page has not drawn yet. The native window exists
// from the first show on (winId() makes it then, as show() would).
void QtWindow::clear_exposed_parts() {
    if (!config_.transparent) return;
    const WId id = view_->winId();
    if (id != background_cleared_for_ && clear_native_background(id)) background_cleared_for_ = id;
}

void QtWindow::surfaces_changed() {
    if (auto rt = runtime_.lock()) rt->surfaces_changed();
}

Result<void> QtWindow::set_position(PhysicalPosition<int32_t> position) {
    return on_view([&]() -> Result<void> {
        requested_position_ = position;
        apply_position(position);
        return {};
    });
}

void QtWindow::apply_position(PhysicalPosition<int32_t> position) {
    const LogicalMove move = logical_move_to(position);
    view_->move(move.x, move.y);
    // At a scale other than 1 a whole logical position may miss the device
    // pixel; there the window goes to it natively (Qt follows the X server).
    if (!move.exact) move_native(view_->winId(), position);
}

Result<PhysicalSize<uint32_t>> QtWindow::outer_size() {
    return on_view([&]() -> Result<PhysicalSize<uint32_t>> {
        return physical_size(view_->frameGeometry().size(), view_->devicePixelRatioF());
    });
}

Result<PhysicalPosition<int32_t>> QtWindow::outer_position() {
    return on_view([&]() -> Result<PhysicalPosition<int32_t>> { return physical_position(view_->frameGeometry().topLeft()); });
}

Result<PhysicalSize<uint32_t>> QtWindow::inner_size() {
    return on_view([&]() -> Result<PhysicalSize<uint32_t>> {
        return physical_size(view_->geometry().size(), view_->devicePixelRatioF());
    });
}

Result<PhysicalPosition<int32_t>> QtWindow::inner_position() {
    return on_view([&]() -> Result<PhysicalPosition<int32_t>> { return physical_position(view_->geometry().topLeft()); });
}

Result<double> QtWindow::scale_factor() {
    return on_view([&]() -> Result<double> { return view_->devicePixelRatioF(); });
}

Result<bool> QtWindow::is_visible() {
    return on_view([&]() -> Result<bool> { return view_->isVisible(); });
}

Result<bool> QtWindow::is_minimized() {
    return on_view([&]() -> Result<bool> { return view_->isMinimized(); });
}

Result<bool> QtWindow::is_focused() {
    return on_view([&]() -> Result<bool> { return view_->isActiveWindow(); });
}

Result<uint64_t> QtWindow::collection_behavior() { return behavior_bits_.load(); }

Result<void> QtWindow::set_collection_behavior(uint64_t bits) {
    behavior_bits_ = bits;
    return on_view([&]() -> Result<void> {
        apply_flags();
        return {};
    });
}

Result<void> QtWindow::toggle_maximize() {
    return on_view([&]() -> Result<void> {
        if (!config_.resizable || !config_.maximizable) return {};
        view_->isMaximized() ? view_->showNormal() : view_->showMaximized();
        return {};
    });
}

Result<void> QtWindow::start_dragging() {
    return on_view([&]() -> Result<void> {
        QWindow* handle = view_->windowHandle();
        if (handle == nullptr || !handle->startSystemMove()) return fail("the window cannot be dragged here");
        return {};
    });
}

Result<void> QtWindow::toggle_devtools() {
    return on_view([&]() -> Result<void> {
        auto rt = runtime_.lock();
        if (!rt || !rt->inspector_enabled()) return fail("the web inspector is not enabled");
        if (devtools_ == nullptr) {
            devtools_ = new QWebEngineView();
            devtools_->setWindowTitle(QString::fromStdString(config_.title + " - inspector"));
            page_->setDevToolsPage(devtools_->page());
            devtools_->resize(1000, 700);
        }
        devtools_->setVisible(!devtools_->isVisible());
        return {};
    });
}

}  // namespace trelvo::desktop::qt
