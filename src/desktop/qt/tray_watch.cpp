/*
 * Keeps weak handles to tray icons and one poll over them, which update starts and stops. Each
 * add, and each show or hide of any window, calls changed, which queues at most one update on the
 * main thread; update runs the poll only while some window other than a tray icon's own is visible
 * and some icon is shown. Each turn of the poll has every shown icon look at its place, and the
 * poll's condition is that no icon is left shown. Whenever watching ends, each icon forgets its
 * last look.
 */
#include "desktop/qt/tray_watch.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/poll_until.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/tray_icon_widget.hpp"

namespace trelvo::desktop::qt {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchInterval = 250ms;

// Whether a window of ours other than the icon's own is on screen: only
// then can a window need to follow the icon.
bool a_window_is_shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !is_tray_icon_widget(w)) return true;
    }
    return false;
}

}  // namespace

TrayWatch& TrayWatch::instance() {
    static QPointer<TrayWatch> watch;
    // QPointer turns null if the watch is destroyed along with qApp, so a later call makes a new
    // one instead of using a dangling pointer.
    if (watch.isNull()) watch = new TrayWatch(qApp);
    return *watch;
}

TrayWatch::TrayWatch(QObject* parent)
    : QObject(parent),
      poll_(new PollUntil(this, kWatchInterval, std::nullopt, [this] { return !look(); }, [this](bool) { ended(); })) {
    qApp->installEventFilter(this);
}

void TrayWatch::add(std::weak_ptr<QtTray> tray) {
    trays_.push_back(std::move(tray));
    changed();
}

void TrayWatch::changed() {
    // Several changes in one turn cost one update, which runs once the toolkit has settled the
    // windows' state.
    if (update_queued_) return;
    update_queued_ = true;
    post_to_main(this, [this] {
        update_queued_ = false;
        update();
    });
}

bool TrayWatch::eventFilter(QObject* watched, QEvent* e) {
    if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        changed();
    return false;
}

std::vector<std::shared_ptr<QtTray>> TrayWatch::shown_trays() {
    std::erase_if(trays_, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<QtTray>> out;
    for (const auto& weak : trays_) {
        if (auto tray = weak.lock(); tray && tray->shown()) out.push_back(std::move(tray));
    }
    return out;
}

void TrayWatch::update() {
    const bool watch = a_window_is_shown() && !shown_trays().empty();
    if (watch == poll_->running()) return;
    if (!watch) {
        poll_->stop();
        return ended();
    }
    poll_->look_now();
}

bool TrayWatch::look() {
    auto trays = shown_trays();
    for (const auto& tray : trays) tray->watch();
    return !trays.empty();
}

void TrayWatch::ended() {
    for (const auto& weak : trays_) {
        if (auto tray = weak.lock()) tray->stop_watching();
    }
}

}  // namespace trelvo::desktop::qt
