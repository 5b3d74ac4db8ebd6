#include "lib/builder.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include "lib/app_setup.hpp"

namespace trelvo::lib {
namespace {

// The command handler gets no handle from the framework; it gets the one the
// setup hook saw, which runs before the page can send anything.
class HandleSlot {
public:
    void set(desktop::AppHandle handle) {
        std::lock_guard lock(mutex_);
        handle_ = std::move(handle);
    }
    std::optional<desktop::AppHandle> get() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<desktop::AppHandle> handle_;
};

}  // namespace

desktop::Builder make_builder(AgentCommands agent) {
    auto slot = std::make_shared<HandleSlot>();
    desktop::Builder builder;
    builder.plugin(desktop::Plugin::Shell)
        .plugin(desktop::Plugin::FileSystem)
        .setup([slot](desktop::App& app) {
            slot->set(app.handle());
            return app_setup(app);
        })
        .invoke_handler([slot, agent = std::move(agent)](desktop::CommandCall& call) {
            auto app = slot->get();
            return app && dispatch_command(*app, call, agent);
        });
    return builder;
}

}  // namespace trelvo::lib
