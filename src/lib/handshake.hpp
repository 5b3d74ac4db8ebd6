#pragma once
// The start-up handshake with the page: once the application is ready, wait
// for the page's "frontend-ready", then start forwarding the agent's data.
// Nothing of the agent's reaches the page before that event.

#include <functional>

#include "base/error.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/emitter.hpp"
#include "desktop/events.hpp"

namespace trelvo::lib {

// The agent link's three forwarding operations. Each runs until it fails.
struct Forwarding {
    using Operation = std::function<Result<void>(desktop::Emitter&)>;
    Operation notifications;
    Operation commands;
    Operation health;
};

// The run-event callback: on Ready, listens once for "frontend-ready".
void on_run_event(const desktop::AppHandle& app, desktop::RunEvent event, const Forwarding& forwarding);

// Starts the three forwarding tasks, each detached with its own handle.
void on_frontend_ready(const desktop::AppHandle& app, const desktop::Event& event, const Forwarding& forwarding);

}  // namespace trelvo::lib
