#pragma once
// A tray icon, found by its id. The page creates it; native code looks it up
// to place the window under it. Copies share the icon; callable from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "desktop/geometry.hpp"

namespace trelvo::desktop {

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual std::string id() const = 0;
    // Where the icon sits on screen now; none while the desktop shows no icon.
    virtual Result<std::optional<Rect>> rect() = 0;
    // Calls `then` once the icon has its place on screen, however late a
    // tray host shows it (a host may hold a new icon before it shows it, or
    // start long after the program). At once where the desktop can never say
    // where its icons are. Waits in the order they came; never blocks; on the
    // main thread when it waited. Dropped unrun when the icon goes away.
    virtual void when_placed(std::function<void()> then) { then(); }
    virtual Result<void> set_tooltip(std::optional<std::string> tooltip) = 0;
    // Called on the main thread when the icon gets a place on screen or moves
    // (tray host restarted, panel moved, screens changed). One handler: a new
    // one replaces the last. Desktops that never move icons may ignore it.
    virtual void on_moved(std::function<void()> /*handler*/) {}
};

class Tray {
public:
    explicit Tray(std::shared_ptr<TrayBackend> backend) : backend_(std::move(backend)) {}

    std::string id() const { return backend_->id(); }
    Result<std::optional<Rect>> rect() const { return backend_->rect(); }
    void when_placed(std::function<void()> then) const { backend_->when_placed(std::move(then)); }
    Result<void> set_tooltip(std::optional<std::string> tooltip) const {
        return backend_->set_tooltip(std::move(tooltip));
    }
    void on_moved(std::function<void()> handler) const { backend_->on_moved(std::move(handler)); }

    const std::shared_ptr<TrayBackend>& backend() const { return backend_; }

private:
    std::shared_ptr<TrayBackend> backend_;
};

}  // namespace trelvo::desktop
