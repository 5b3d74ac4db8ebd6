#pragma once
// A window of the application, found by its label. Copies share the window.
// Callable from any thread: calls that touch the toolkit run on the main thread
// (inline when already there).

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "desktop/events.hpp"
#include "desktop/geometry.hpp"

namespace trelvo::desktop {

// What a window implementation provides (the Qt window, or a test fake).
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual std::string label() const = 0;
    // Adds a handler for every event of this window.
    virtual void on_window_event(WindowEventHandler handler) = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<void> set_position(PhysicalPosition<int32_t> position) = 0;

    virtual Result<PhysicalSize<uint32_t>> outer_size() = 0;
    virtual Result<PhysicalPosition<int32_t>> outer_position() = 0;
    virtual Result<double> scale_factor() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<bool> is_focused() = 0;

    // The window's desktop-space behaviour bits (see platform/collection_behavior.hpp):
    // kept as given and applied where the desktop has an equivalent.
    virtual Result<uint64_t> collection_behavior() = 0;
    virtual Result<void> set_collection_behavior(uint64_t bits) = 0;
};

class Window {
public:
    explicit Window(std::shared_ptr<WindowBackend> backend) : backend_(std::move(backend)) {}

    std::string label() const { return backend_->label(); }
    void on_window_event(WindowEventHandler handler) const { backend_->on_window_event(std::move(handler)); }

    Result<void> show() const { return backend_->show(); }
    Result<void> hide() const { return backend_->hide(); }
    Result<void> set_focus() const { return backend_->set_focus(); }
    Result<void> minimize() const { return backend_->minimize(); }
    Result<void> unminimize() const { return backend_->unminimize(); }
    Result<void> set_size(LogicalSize size) const { return backend_->set_size(size); }
    Result<void> set_position(PhysicalPosition<int32_t> position) const { return backend_->set_position(position); }

    Result<PhysicalSize<uint32_t>> outer_size() const { return backend_->outer_size(); }
    Result<PhysicalPosition<int32_t>> outer_position() const { return backend_->outer_position(); }
    Result<double> scale_factor() const { return backend_->scale_factor(); }
    Result<bool> is_visible() const { return backend_->is_visible(); }
    Result<bool> is_minimized() const { return backend_->is_minimized(); }
    Result<bool> is_focused() const { return backend_->is_focused(); }

    Result<uint64_t> collection_behavior() const { return backend_->collection_behavior(); }
    Result<void> set_collection_behavior(uint64_t bits) const { return backend_->set_collection_behavior(bits); }

    const std::shared_ptr<WindowBackend>& backend() const { return backend_; }

private:
    std::shared_ptr<WindowBackend> backend_;
};

}  // namespace trelvo::desktop
