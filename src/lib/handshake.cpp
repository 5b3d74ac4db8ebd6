#include "lib/handshake.hpp"

#include "log/log.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "trelvo_lib";

void spawn_forwarding(const desktop::AppHandle& app, const char* name, Forwarding::Operation operation) {
    app.spawn([emitter = desktop::AppHandle(app), name, operation = std::move(operation)]() mutable {
        auto ended = operation(emitter);
        // In normal operation the forwarding never ends; when it does, it failed.
        if (!ended) TLOG_ERROR(kTarget, "Forwarding {} ended: {}", name, ended.error().display());
    });
}

}  // namespace

void on_run_event(const desktop::AppHandle& app, desktop::RunEvent event, const Forwarding& forwarding) {
    if (event != desktop::RunEvent::Ready) return;
    TLOG_INFO(kTarget, "App is ready. Waiting for frontend...");
    app.listen_once("frontend-ready", [app, forwarding](const desktop::Event& ready) {
        on_frontend_ready(app, ready, forwarding);
    });
}

void on_frontend_ready(const desktop::AppHandle& app, const desktop::Event& /*event*/, const Forwarding& forwarding) {
    TLOG_INFO(kTarget, "Frontend ready, starting all forwarding");
    spawn_forwarding(app, "notifications", forwarding.notifications);
    spawn_forwarding(app, "commands", forwarding.commands);
    spawn_forwarding(app, "health", forwarding.health);
}

}  // namespace trelvo::lib
