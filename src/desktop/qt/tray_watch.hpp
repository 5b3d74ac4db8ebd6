#pragma once
// One watch for every tray icon, so a shown window follows its icon when the
// icon moves (a tray host restarted, a panel moved, screens changed): one
// application-wide filter that hears windows show and hide, and one poll that
// runs only while a window of ours is shown and an icon may be in a tray host,
// and that looks only at those icons. What it costs follows what is shown,
// not how many icons exist. Main thread.

#include <QEvent>
#include <QObject>

#include <memory>
#include <vector>

namespace trelvo::desktop::qt {

class PollUntil;
class QtTray;

class TrayWatch final : public QObject {
public:
    static TrayWatch& instance();

    void add(std::weak_ptr<QtTray> tray);
    // Something that decides whether to watch changed; looked at once the
    // toolkit has settled the windows' state.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit TrayWatch(QObject* parent);
    std::vector<std::shared_ptr<QtTray>> shown_trays();
    void update();
    // Looks at each icon that may be shown; false when there is none.
    bool look();
    void ended();

    PollUntil* poll_;
    std::vector<std::weak_ptr<QtTray>> trays_;
    bool update_queued_ = false;
};

}  // namespace trelvo::desktop::qt
