#pragma once
// The start-up handshake with the page: once the application is ready, wait
// for the page's "frontend-ready", then start forwarding the agent's data.
// Nothing of the agent's reaches the page before that event. A page loaded
// anew says "frontend-ready" again: the forwarding, already running, is not
// started twice; the new page is sent the latest of what the old one got.

#include <functional>

#include "base/error.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/emitter.hpp"
#include "desktop/events.hpp"
#include "lib/latest_events.hpp"

namespace trelvo::lib {

// The agent link's three forwarding operations. Each runs until it fails.
struct Forwarding {
    using Operation = std::function<Result<void>(desktop::Emitter&)>;
    Operation notifications;
    Operation commands;
    Operation health;
};

// The run-event callback: on Ready, listens for "frontend-ready". `latest`
// keeps what the forwarding sends; it outlives the application.
void on_run_event(const desktop::AppHandle& app, desktop::RunEvent event, const Forwarding& forwarding,
                  LatestEvents& latest);

// The first "frontend-ready": starts the three forwarding tasks, each
// detached with its own handle, sending through `latest`.
void on_frontend_ready(const desktop::AppHandle& app, const desktop::Event& event, const Forwarding& forwarding,
                       LatestEvents& latest);

// A later "frontend-ready", from a page loaded anew: sends it the latest state.
void on_frontend_ready_again(const desktop::AppHandle& app, LatestEvents& latest);

}  // namespace trelvo::lib
