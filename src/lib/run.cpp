#include "lib/run.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <exception>
#include <optional>

#include "base/fatal.hpp"
#include "base/version.hpp"
#include "config/app_context.hpp"
#include "lib/agent_link.hpp"
#include "lib/builder.hpp"
#include "lib/grpc_messages.hpp"
#include "lib/handshake.hpp"
#include "lib/large_stack_thread.hpp"
#include "lib/latest_events.hpp"
#include "lib/protobuf_messages.hpp"
#include "lib/toolkit_messages.hpp"
#include "log/log.hpp"
#include "log/setup.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "trelvo_lib";

// Building the context walks large compiled-in tables; it gets a thread with
// a generous stack of its own.
desktop::AppContext build_context() {
    std::optional<desktop::AppContext> context;
    auto ran = run_on_large_stack("app-context", [&context] {
        try {
            context = config::build_app_context();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Failed to create the application context: %s\n", e.what());
            std::fflush(stderr);
            std::_Exit(kFatalExitStatus);
        }
    });
    if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error().debug());
    return std::move(*context);
}

// A retry on the main thread once the event loop runs it; none before the
// toolkit's application exists.
bool main_thread_later(std::chrono::milliseconds pause, std::function<void()> retry) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    QTimer::singleShot(pause, app, std::move(retry));
    return true;
}

}  // namespace

void run() {
    log::set_thread_name("main");
    if (auto logging = log::setup_logging(); !logging) {
        fatal("Failed to initialize logging: " + logging.error().display());
    }
    // Standard error is kept for fatal start-up messages: the libraries'
    // diagnostics go into the log from here on.
    route_toolkit_messages();
    route_protobuf_messages();
    route_grpc_messages();
    TLOG_INFO(kTarget, "Logging initialized");
    TLOG_INFO(kTarget, "Starting pelvoke-ui, version: {}", kVersion);

    // The agent link starts connecting before the window exists.
    auto keep_alive = start_keep_alive(main_thread_later);

    desktop::Builder builder = make_builder(agent_commands());
    auto app = builder.build(build_context());
    // The builder wraps the toolkit's own failure; its text goes along.
    if (!app) fatal("Error while running the app: " + app.error().debug());

    app->run([forwarding = agent_forwarding(), keep_alive](const desktop::AppHandle& handle,
                                                            desktop::RunEvent event) {
        if (event == desktop::RunEvent::Ready) keep_alive->resume();
        on_run_event(handle, event, forwarding, latest_events());
    });
}

}  // namespace trelvo::lib
