#pragma once
// What waits for the tray icon's place on screen: placing the window under
// it. A tray host may show a new icon long after the program made it (a busy
// login, a host that starts late), and lays its panel out again a moment
// after, moving the icon. So the waits run, in the order they came, once the
// icon has held one place for a moment: looked at often at first, then less
// often for as long as it takes. Never blocks the main thread.

#include <QObject>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/geometry.hpp"

namespace trelvo::desktop::qt {

class PollUntil;

class PlacementWait final : public QObject {
public:
    // How long the icon holds one place before a window goes under it.
    static constexpr std::chrono::milliseconds kSettle{150};

    // Owned by the icon: what waits goes with it, unrun.
    PlacementWait(QSystemTrayIcon* icon, std::string id);

    // Main thread. At once when the icon has its place, or when the desktop
    // shows it without ever saying where.
    void when_placed(std::function<void()> then);

private:
    enum class Placing {
        Placed,    // in one place for kSettle
        Settling,  // on screen, for less than that in this place
        Later,     // not on screen yet: no tray host, or the host has not shown it
        Unknown,   // a host shows it and says nowhere: just come up, or never will
    };
    Placing look();
    void quick_ended(bool placed);
    void run();

    QSystemTrayIcon* icon_;
    std::string id_;
    PollUntil* quick_;
    PollUntil* slow_;
    std::vector<std::function<void()>> waiters_;  // in the order they came
    std::optional<Rect> seen_;                     // the place of the last look
    std::chrono::steady_clock::time_point seen_since_;
    bool cannot_say_ = false;  // the host shows the icon and said nowhere after the quick looks
    bool waited_long_ = false;
};

}  // namespace trelvo::desktop::qt
