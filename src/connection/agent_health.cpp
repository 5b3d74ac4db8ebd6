// The agent client's health task: probes the agent every interval on a
// client of its own and hands the page each probe's record. A probe's answer
// is recorded and sent where the link's completion thread sees it, so the
// task's own thread wakes only for its ticks.

#include <chrono>
#include <mutex>
#include <optional>

#include "connection/agent.hpp"
#include "connection/repeated_failure.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::agent";

}  // namespace

Result<void> Client::forward_health(desktop::Emitter& emitter) {
    TLOG_DEBUG(target, "Forwarding health");
    auto agent = connection_->connection();
    if (!agent) return std::unexpected(agent.error());
    health_run_.change([](HealthRun& run) { run.failed.reset(); });

    RepeatedFailure failures(timing_.repeat_summary);
    const auto record = [&](TrelvoServiceClient::HealthAnswer answer) {
        Health health;
        if (const auto& response = answer.response) {
            health.healthy = response->healthy();
            health.version = response->version();
            if (const auto failed = failures.succeeded(); failed > 0)
                TLOG_INFO(target, "Got health again after {} failed probes", failed);
        } else {
            const auto note = failures.failed(response.error().debug());
            if (note.write && note.repeats == 0) TLOG_ERROR(target, "Failed to get health: {}", response.error().debug());
            if (note.write && note.repeats > 0)
                TLOG_ERROR(target, "Failed to get health: {} (the same failure {} more times)", response.error().debug(),
                           note.repeats);
            health.error = response.error().display();
        }
        {
            std::lock_guard lock(health_mutex_);
            health_cache_ = health;
        }
        if (auto sent = emitter.emit("health", to_json(health)); !sent)
            health_run_.change([&](HealthRun& run) { run.failed = sent.error(); });
    };

    // Ticks fall due at the start and every interval after it; a late turn
    // is followed at once by the tick it missed. The first probe runs before
    // the first wait, so the first two probes come back to back. A probe is
    // waited for only when it is slower than a tick.
    auto tick = std::chrono::steady_clock::now();
    std::optional<PendingCall> probe;
    const auto ended = [](const HealthRun& run) { return run.quit || run.failed.has_value(); };
    for (;;) {
        probe.reset();
        if (health_run_.read(ended)) break;
        probe = agent->health_check_then({}, record);
        if (health_run_.wait_until(tick, ended)) break;
        tick += timing_.health_interval;
    }
    probe.reset();
    return health_run_.read([](const HealthRun& run) -> Result<void> {
        if (run.failed) return std::unexpected(*run.failed);
        return {};
    });
}

}  // namespace trelvo::connection
