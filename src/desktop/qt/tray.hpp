#pragma once
// A tray icon created by the page. Presses go to the page's handler as the
// tray event record the page expects. Its rectangle is known only once a tray
// host really shows it; it is watched so a window placed under it can follow,
// by one watch for all icons that looks only at the icons that are shown.

#include <QIcon>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/qt/listeners.hpp"
#include "desktop/tray.hpp"

namespace trelvo::desktop::qt {

class QtRuntime;
class PlacementWait;

class QtTray final : public TrayBackend, public std::enable_shared_from_this<QtTray> {
public:
    QtTray(std::string id, std::optional<PageCallback> handler, std::weak_ptr<QtRuntime> runtime);
    ~QtTray() override;

    // Makes the toolkit icon. Main thread.
    void create();

    std::string id() const override { return id_; }
    Result<std::optional<Rect>> rect() override;
    void when_placed(std::function<void()> then) override;
    Result<void> set_tooltip(std::optional<std::string> tooltip) override;
    void on_moved(std::function<void()> handler) override;

    // Main thread only.
    // A null icon clears it.
    void set_icon(const QIcon& icon);
    void set_template(bool on) { template_ = on; }
    bool is_template() const { return template_; }
    void set_title(std::optional<std::string> title) { title_ = std::move(title); }
    void set_visible(bool visible);
    void set_show_menu_on_left_click(bool on) { menu_on_left_click_ = on; }
    // Presses go to this handler from now on (a new page load binds its own).
    void set_handler(std::optional<PageCallback> handler) { handler_ = std::move(handler); }
    // The record delivered to the page for one press.
    std::string event_json(const char* type, const char* button, const char* state) const;
    // A press as the toolkit reports it; the page's handler gets its records.
    void pressed(QSystemTrayIcon::ActivationReason reason);
    // What the tray host is showing (tests); 0 when nothing.
    qint64 icon_key() const { return icon_ != nullptr ? icon_->icon().cacheKey() : 0; }

    // For the watch (main thread). Whether a tray host may be showing the icon.
    bool shown() const;
    // Looks at where the icon is now; tells the handler when that changed
    // since the last look. The first look after `stop_watching` only notes
    // the place: whoever shows a window places it.
    void watch();
    void stop_watching() { watching_ = false; }

private:
    void moved();

    std::string id_;
    std::optional<PageCallback> handler_;
    std::weak_ptr<QtRuntime> runtime_;
    QSystemTrayIcon* icon_ = nullptr;
    bool wanted_visible_ = true;
    bool template_ = false;
    bool menu_on_left_click_ = true;
    std::optional<std::string> title_;

    // Main thread.
    std::optional<Rect> last_rect_;  // the place last seen by the watch or a rect() call
    bool watching_ = false;          // last_rect_ holds a look of the running watch
    PlacementWait* placement_ = nullptr;  // owned by the icon

    std::mutex moved_mutex_;
    std::function<void()> moved_handler_;
};

}  // namespace trelvo::desktop::qt
