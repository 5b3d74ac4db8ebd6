#include "desktop/qt/placement_wait.hpp"

#include <utility>

#include "desktop/qt/icon_place.hpp"
#include "desktop/qt/poll_until.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTarget = "trelvo_desktop";

// Often while a host mostly shows a new icon; then less often, as a tray
// host that starts late takes seconds or more.
constexpr auto kQuickLook = 20ms;
constexpr auto kQuickFor = 2000ms;
constexpr auto kSlowLook = 250ms;

}  // namespace

PlacementWait::PlacementWait(QSystemTrayIcon* icon, std::string id)
    : QObject(icon),
      icon_(icon),
      id_(std::move(id)),
      quick_(new PollUntil(this, kQuickLook, kQuickFor, [this] { return look() == Placing::Placed; },
                           [this](bool placed) { quick_ended(placed); })),
      // Once on screen, it settles in the quick looks.
      slow_(new PollUntil(this, kSlowLook, std::nullopt,
                          [this] {
                              const Placing now = look();
                              return now == Placing::Placed || now == Placing::Settling;
                          },
                          [this](bool) { quick_->request(); })) {}

PlacementWait::Placing PlacementWait::look() {
    const auto place = icon_place(icon_);
    const auto now = std::chrono::steady_clock::now();
    if (place.rect != seen_) {
        seen_ = place.rect;
        seen_since_ = now;
    }
    if (place.rect) return now - seen_since_ >= kSettle ? Placing::Placed : Placing::Settling;
    if (place.pending != 0 || !icon_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return Placing::Later;
    // The toolkit makes the icon's window a moment after a host comes up.
    return icon_window(icon_) == nullptr ? Placing::Unknown : Placing::Later;
}

void PlacementWait::when_placed(std::function<void()> then) {
    const Placing now = look();
    if (now != Placing::Unknown) cannot_say_ = false;
    if (waiters_.empty() && (now == Placing::Placed || (now == Placing::Unknown && cannot_say_))) return then();
    waiters_.push_back(std::move(then));
    if (waiters_.size() == 1) quick_->request();
}

void PlacementWait::quick_ended(bool placed) {
    if (placed) return run();
    const Placing now = look();
    // A host that keeps moving the icon: under it as it is now. One that
    // says nowhere after the quick looks never will: not waited for again.
    if (now == Placing::Unknown) cannot_say_ = true;
    if (now == Placing::Settling || now == Placing::Unknown) return run();
    // Never shown anywhere but under the icon: the wait goes on, however long.
    if (!waited_long_) {
        TLOG_INFO(kTarget, "Tray icon {} has no place on screen yet (no tray host shows it): placing the window waits for it",
                  id_);
    }
    waited_long_ = true;
    slow_->request();
}

void PlacementWait::run() {
    if (std::exchange(waited_long_, false)) TLOG_INFO(kTarget, "Tray icon {} has its place on screen now", id_);
    for (auto& then : std::exchange(waiters_, {})) then();
}

}  // namespace trelvo::desktop::qt
