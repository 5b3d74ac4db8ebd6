// The keep-alive loop: probes the agent once a turn and has the streams that
// stopped working started again once the link is healthy again. Once a probe
// has gone out over the agent's socket, the link's completion thread keeps
// the turns: it takes each answer and its own wait times the next probe, so
// an idle link wakes one thread per probe. This thread makes the turns until
// then, and is woken afterwards only to restart the streams.

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "connection/grpc.hpp"
#include "connection/repeated_failure.hpp"
#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::grpc";
using Clock = std::chrono::steady_clock;

class Turns {
public:
    explicit Turns(GrpcEndpointManager& manager)
        : manager_(manager),
          failures_(manager.timing().repeat_summary),
          keep_alive_thread_(std::this_thread::get_id()),
          spans_(log::current_spans()) {}

    // A probe's outcome, on whichever thread it ends. On the completion
    // thread it sets the next turn there, a pause after this end.
    void probed(ProbeOutcome outcome) {
        const bool on_link = std::this_thread::get_id() != keep_alive_thread_;
        // The records lie in the keep-alive's span wherever they are written.
        const log::CarriedSpans spans(on_link ? spans_ : no_spans_);
        if (!outcome.result) {
            log_failure(outcome.result.error());
            manager_.probe_failed();
        } else {
            if (const auto failed = failures_.succeeded(); failed > 0)
                TLOG_INFO(target, "Health check answered again after {} failed probes", failed);
            manager_.probe_answered(outcome.socket);
            if (!manager_.is_healthy->load()) {
                restart_wanted_ = true;
                manager_.quit_tx->nudge();
            }
        }
        if (!on_link || stopping_) return;
        link_->run_at(Clock::now() + manager_.timing().keep_alive, [this] { turn(); });
        on_link_ = true;
    }

    // Whether the completion thread keeps the turns now.
    bool on_link() const { return on_link_; }

    // On the keep-alive thread: one turn, waited for to its end (its
    // deadline given up on here). A probe that goes out hands the turns on.
    void turn_here() {
        auto client = manager_.agent();
        if (!client) return probed(ProbeOutcome{std::unexpected(ProbeFailure{client.error(), std::nullopt}), 0});
        if (!link_) link_ = std::move(*client);
        const auto probe = manager_.health_check([this](ProbeOutcome outcome) { probed(std::move(outcome)); });
        // Going out of scope, it waits for the probe's end.
    }

    // On the keep-alive thread: the restart a good probe asked for.
    void restart_if_wanted() {
        if (!restart_wanted_.exchange(false)) return;
        auto& is_healthy = *manager_.is_healthy;
        // A stream the agent fails again as before is restarted quietly.
        const bool news = manager_.restart_is_news();
        if (news) TLOG_INFO(target, "Restarting services. Healthy again");
        // Healthy before the restart: a new forwarder that fails at once
        // clears the flag after this store, and its failure stands.
        is_healthy.store(true);
        if (!manager_.restart_all_streams()) is_healthy.store(false);
        if (news) TLOG_INFO(target, "Services restarted!, healthy: {}", is_healthy.load());
    }

    // Ends the turns; a probe under way is waited for (given up at its deadline).
    void stop() {
        if (!link_) return;
        stopping_ = true;
        link_->cancel_run_at();
        std::optional<PendingCall> probe;
        {
            std::lock_guard lock(turn_mutex_);
            stopped_ = true;
            probe = std::exchange(probe_, std::nullopt);
        }
        probe.reset();
        // What its answer may have set meanwhile.
        link_->cancel_run_at();
    }

private:
    // On the completion thread.
    void turn() {
        std::lock_guard lock(turn_mutex_);
        if (stopped_) return;
        // The last probe has ended: its end set this turn.
        probe_.reset();
        auto probe = manager_.health_check([this](ProbeOutcome outcome) { probed(std::move(outcome)); });
        // One that ended at once has set the next turn already.
        if (!probe || probe->ended()) return;
        link_->run_at(probe->deadline(), [this] { expire(); });
        probe_ = std::move(probe);
    }

    // On the completion thread: the probe's deadline passed.
    void expire() {
        std::lock_guard lock(turn_mutex_);
        if (stopped_ || !probe_ || probe_->ended()) return;
        // An attempt made once more (GOAWAY) keeps a deadline of its own.
        if (!probe_->expire()) link_->run_at(probe_->deadline(), [this] { expire(); });
    }

    // A failure that repeats is written once, then summed up once per interval.
    void log_failure(const ProbeFailure& failure) {
        const auto note = failures_.failed(failure.error.debug());
        if (!note.write) return;
        if (note.repeats > 0) {
            TLOG_INFO(target, "Error sending request to GRPC health check: error {} (the same failure {} more times)",
                      failure.error.debug(), note.repeats);
            return;
        }
        if (failure.status) TLOG_ERROR(target, "Failed to receive health check response: {}", failure.status->debug());
        TLOG_INFO(target, "Error sending request to GRPC health check: error {}", failure.error.debug());
    }

    GrpcEndpointManager& manager_;
    RepeatedFailure failures_;
    std::atomic<bool> restart_wanted_ = false;
    std::thread::id keep_alive_thread_;
    std::vector<log::SpanEntry> spans_;
    const std::vector<log::SpanEntry> no_spans_;
    // Set once, before the first probe goes out over it.
    std::optional<TrelvoServiceClient> link_;
    std::atomic<bool> on_link_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex turn_mutex_;  // a turn under way
    bool stopped_ = false;
    std::optional<PendingCall> probe_;
};

}  // namespace

Result<void> keep_grpc_alive(std::shared_ptr<GrpcEndpointManager> manager) {
    TLOG_INFO(target, "Starting GRPC endpoint manager");
    manager->restart_all_streams();
    auto& quit = *manager->quit_tx;
    const auto& timing = manager->timing();
    Turns turns(*manager);

    bool quitting = quit.sleep_for(timing.first_restart_pause);
    while (!quitting) {
        if (!turns.on_link()) {
            turns.turn_here();
            turns.restart_if_wanted();
            if (!turns.on_link()) {
                quitting = quit.sleep_for(timing.keep_alive);
                continue;
            }
        }
        quitting = quit.sleep_until_nudged(Clock::now() + std::chrono::hours(1)) == QuitSignal::Woken::Quit;
        turns.restart_if_wanted();
    }
    turns.stop();
    TLOG_DEBUG(target, "Quitting grpc keepalive");
    return {};
}

}  // namespace trelvo::connection
