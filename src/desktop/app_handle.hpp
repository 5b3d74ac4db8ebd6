#pragma once
// The application handle: a cheap copy that any thread may hold and use.
// Calls that touch the toolkit run on the main thread (inline when already
// there, else posted and waited for); emits are posted and never wait.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "desktop/emitter.hpp"
#include "desktop/events.hpp"
#include "desktop/geometry.hpp"
#include "desktop/tray.hpp"
#include "desktop/window.hpp"
#include "platform/activation_policy.hpp"

namespace trelvo::desktop {

// Work run on one of the framework's worker threads.
using Task = std::move_only_function<void()>;

// What an application implementation provides (the Qt application, or a test fake).
class Runtime {
public:
    virtual ~Runtime() = default;

    // Application-level listeners: a global emit, from the page or native
    // code, reaches them. A one-shot listener is removed before its first call.
    virtual EventId listen(std::string event, EventHandler handler) = 0;
    virtual EventId listen_once(std::string event, EventHandler handler) = 0;
    virtual void unlisten(EventId id) = 0;
    // Sends the event to every listener, native and page. Fails when the
    // payload is not JSON or the application is gone.
    virtual Result<void> emit(std::string_view event, std::string json_payload) = 0;

    // Runs work that lasts as long as the program (the forwarding tasks) on
    // a thread of its own; a thread that cannot be started is logged.
    virtual void spawn(Task task) = 0;
    // Runs short work on the framework's bounded pool. Fails at once, with
    // the task dropped unrun, when too many tasks wait or no worker can start.
    virtual Result<void> run_task(Task task) = 0;

    virtual std::optional<Window> get_window(std::string_view label) = 0;
    virtual std::optional<Tray> get_tray_by_id(std::string_view id) = 0;

    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<std::vector<Monitor>> available_monitors() = 0;
    // The monitor containing the point (physical pixels); none when no monitor does.
    virtual Result<std::optional<Monitor>> monitor_from_point(double x, double y) = 0;
    virtual Result<PhysicalPosition<double>> cursor_position() = 0;

    virtual Result<void> set_activation_policy(platform::ActivationPolicy policy) = 0;
};

class AppHandle : public Emitter {
public:
    explicit AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
    AppHandle(const AppHandle&) = default;
    AppHandle& operator=(const AppHandle&) = default;

    EventId listen(std::string event, EventHandler handler) const {
        return runtime_->listen(std::move(event), std::move(handler));
    }
    EventId listen_once(std::string event, EventHandler handler) const {
        return runtime_->listen_once(std::move(event), std::move(handler));
    }
    void unlisten(EventId id) const { runtime_->unlisten(id); }
    Result<void> emit(std::string_view event, std::string json_payload) override {
        return runtime_->emit(event, std::move(json_payload));
    }

    void spawn(Task task) const { runtime_->spawn(std::move(task)); }
    Result<void> run_task(Task task) const { return runtime_->run_task(std::move(task)); }

    std::optional<Window> get_window(std::string_view label) const { return runtime_->get_window(label); }
    std::optional<Tray> get_tray_by_id(std::string_view id) const { return runtime_->get_tray_by_id(id); }

    Result<std::optional<Monitor>> primary_monitor() const { return runtime_->primary_monitor(); }
    Result<std::vector<Monitor>> available_monitors() const { return runtime_->available_monitors(); }
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) const {
        return runtime_->monitor_from_point(x, y);
    }
    Result<PhysicalPosition<double>> cursor_position() const { return runtime_->cursor_position(); }

    Result<void> set_activation_policy(platform::ActivationPolicy policy) const {
        return runtime_->set_activation_policy(policy);
    }

    const std::shared_ptr<Runtime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<Runtime> runtime_;
};

// A handle that does not keep the application alive, for handlers the
// application itself holds (a window's, a tray icon's): a strong handle there
// would make a cycle, and the application would never be freed.
class WeakAppHandle {
public:
    explicit WeakAppHandle(const AppHandle& app) : runtime_(app.runtime()) {}

    // The application while it lives; none once it is gone.
    std::optional<AppHandle> lock() const {
        if (auto runtime = runtime_.lock()) return AppHandle(std::move(runtime));
        return std::nullopt;
    }

private:
    std::weak_ptr<Runtime> runtime_;
};

}  // namespace trelvo::desktop
