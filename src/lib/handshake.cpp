/*
 * Implements the start-up handshake: on the Ready run event one listener for "frontend-ready" is
 * registered. The first such event starts the three forwarding operations as detached tasks, and
 * every later one replays what they sent. Each task sends through a Recorder, which emits to the
 * page and keeps the payload in `latest`. `latest` is held by reference in the listener and the
 * tasks, so it must outlive both.
 */
#include "lib/handshake.hpp"

#include <atomic>
#include <memory>

#include "log/log.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "trelvo_lib";

// The task takes its own AppHandle copy and moves the operation in, so it does not depend on the
// caller's Forwarding staying alive.
void spawn_forwarding(const desktop::AppHandle& app, const char* name, Forwarding::Operation operation,
                      LatestEvents& latest) {
    app.spawn([handle = desktop::AppHandle(app), name, operation = std::move(operation), &latest]() mutable {
        LatestEvents::Recorder emitter(latest, handle);
        // The operation returns only when the forwarding ends. A successful end is not logged.
        auto ended = operation(emitter);
        // In normal operation the forwarding never ends; when it does, it failed.
        if (!ended) TLOG_ERROR(kTarget, "Forwarding {} ended: {}", name, ended.error().display());
    });
}

}  // namespace

void on_run_event(const desktop::AppHandle& app, desktop::RunEvent event, const Forwarding& forwarding,
                  LatestEvents& latest) {
    if (event != desktop::RunEvent::Ready) return;
    TLOG_INFO(kTarget, "App is ready. Waiting for frontend...");
    // Shared by every copy of the listener. exchange returns the old value, so exactly one event
    // takes the first branch, even when two arrive on different threads.
    auto started = std::make_shared<std::atomic<bool>>(false);
    // The application holds its listeners, so this one holds it weakly.
    app.listen("frontend-ready", [weak = desktop::WeakAppHandle(app), forwarding, &latest,
                                  started](const desktop::Event& ready) {
        // Once the application is gone, the event is ignored.
        auto app = weak.lock();
        if (!app) return;
        if (started->exchange(true)) {
            on_frontend_ready_again(*app, latest);
        } else {
            on_frontend_ready(*app, ready, forwarding, latest);
        }
    });
}

// The event's payload is not read; starting the forwarding depends only on the event arriving.
void on_frontend_ready(const desktop::AppHandle& app, const desktop::Event& /*event*/, const Forwarding& forwarding,
                       LatestEvents& latest) {
    TLOG_INFO(kTarget, "Frontend ready, starting all forwarding");
    spawn_forwarding(app, "notifications", forwarding.notifications, latest);
    spawn_forwarding(app, "commands", forwarding.commands, latest);
    spawn_forwarding(app, "health", forwarding.health, latest);
}

void on_frontend_ready_again(const desktop::AppHandle& app, LatestEvents& latest) {
    desktop::AppHandle to(app);
    // replay stops at the first failing emit. Events before it were already sent. The count it
    // returns, for example 3 for a batch, a command and a health event, is logged on success.
    auto sent = latest.replay(to);
    if (!sent) {
        TLOG_ERROR(kTarget, "Frontend ready again, but sending it the latest state failed: {}", sent.error().display());
        return;
    }
    TLOG_INFO(kTarget, "Frontend ready again, forwarding runs on; sent the page the latest of {} events", *sent);
}

}  // namespace trelvo::lib
