#pragma once
// The application builder and the built application with its event loop.
//
//   auto app = desktop::Builder()
//                  .plugin(desktop::Plugin::Shell)
//                  .plugin(desktop::Plugin::FileSystem)
//                  .setup(app_setup)
//                  .invoke_handler(dispatch_command)
//                  .build(config::build_app_context());
//   if (!app) fatal(...);
//   app->run(on_run_event);  // never returns

#include <functional>
#include <memory>
#include <vector>

#include "base/error.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/command.hpp"
#include "desktop/context.hpp"
#include "desktop/events.hpp"

namespace trelvo::desktop {

// The framework's plug-ins the page may reach through "plugin:<name>|<command>".
enum class Plugin {
    Shell,       // "shell": open a URL with the desktop's handler
    FileSystem,  // "fs": read a file inside the granted scope
};

class App;

// Called once on the main thread, after the configured windows exist and
// before the Ready run event. A failure makes `build` fail.
using SetupHook = std::function<Result<void>(App&)>;
using RunCallback = std::function<void(const AppHandle&, RunEvent)>;

// The running application as the implementation sees it.
class AppBackend {
public:
    virtual ~AppBackend() = default;
    virtual AppHandle handle() = 0;
    // Runs the event loop on the calling (main) thread; returns when it ends.
    virtual int run(RunCallback callback) = 0;
};

class App {
public:
    explicit App(std::shared_ptr<AppBackend> backend) : backend_(std::move(backend)) {}

    AppHandle handle() const { return backend_->handle(); }
    // Runs the event loop; the process ends with it.
    [[noreturn]] void run(RunCallback callback);

private:
    std::shared_ptr<AppBackend> backend_;
};

class Builder {
public:
    Builder& plugin(Plugin plugin) {
        plugins_.push_back(plugin);
        return *this;
    }
    Builder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }

    // Creates the toolkit application and the configured windows (hidden
    // unless configured visible), then runs the setup hook. Main thread only;
    // defined by the Qt implementation (trelvo_desktop_qt).
    Result<App> build(AppContext context);

    const std::vector<Plugin>& plugins() const { return plugins_; }
    const SetupHook& setup_hook() const { return setup_; }
    const CommandHandler& command_handler() const { return handler_; }

private:
    std::vector<Plugin> plugins_;
    SetupHook setup_;
    CommandHandler handler_;
};

}  // namespace trelvo::desktop
