#pragma once
// The streaming side of the agent link: the endpoint manager owns the stream
// forwarders (one working one of each kind), the two queues between the
// forwarders and the agent client's forwarding tasks, and the link's health
// flag; keep_grpc_alive probes the agent and has the streams that stopped
// working started again once the link is healthy again.
//
// Why every batch the agent writes on a stream we hold is queued once, in
// order: a forwarder that works is never replaced, so one stream of a kind
// carries everything until it ends, and it is read to its end (gRPC hands
// over every message before the stream's final status); a stream whose
// connection broke, or that the agent is closing, still works until then.
// Its successor opens only after that; the agent's current state, which it
// sends on every new stream, is dropped where it repeats what was delivered
// last. Only a stream whose agent stopped answering altogether is replaced
// while open: it is let go of once its successor's stream is open, and the
// successor queues nothing before it has ended, so nothing it still queues
// comes after what the successor brings.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"
#include "connection/bounded_queue.hpp"
#include "connection/conn.hpp"
#include "connection/forwarder_run.hpp"
#include "connection/last_delivered.hpp"
#include "connection/link_timing.hpp"
#include "connection/quit_signal.hpp"
#include "connection/record_budget.hpp"
#include "connection/stream_failures.hpp"
#include "event/objects/notification.hpp"
#include "platform/thread.hpp"

namespace trelvo::connection {

using NotificationList = std::vector<event::objects::Notification>;

inline constexpr std::size_t stream_queue_capacity = 1000;

// A failed probe: the error, and the call's status when the call was made
// (rather than no connection being had).
struct ProbeFailure {
    Error error;
    std::optional<RpcStatus> status;
};

// A probe's outcome, and the socket that answered it (0: none).
struct ProbeOutcome {
    std::expected<agent::v1::HealthCheckResponse, ProbeFailure> result;
    std::uint64_t socket = 0;
};

class GrpcEndpointManager {
public:
    // Forwarder tasks run on detached threads of their own, started by this.
    explicit GrpcEndpointManager(std::shared_ptr<ConnectionManager> connection = CONNECTION(),
                                 LinkTiming timing = {}, platform::ThreadStarter start_thread = nullptr);

    // Starts a forwarder of each kind whose stream does not work: none yet,
    // ended, or with an agent that stopped answering. Working forwarders keep
    // their streams. False when a kind has no forwarder yet: it waits out a
    // pause after failures that repeat, or its thread could not be started
    // (an ERROR; the next restart tries again).
    bool restart_all_streams();
    // Whether a restart now is news: false only when every kind that needs a
    // new forwarder repeats the failure before, and no probe failed since
    // the last restart.
    bool restart_is_news();
    // A probe failed: the link is unhealthy.
    void probe_failed();
    // A probe was answered over `socket`: an agent that answers over a
    // socket dialled since the last answer is a new one, and the streams it
    // may serve are started without waiting out the pauses of the old one.
    void probe_answered(std::uint64_t socket);
    // The page moved on from the last batch by itself (the user pressed its
    // button): the agent's current state is delivered again, even when it
    // repeats that batch.
    void forget_delivered_notifications();
    // Cancels every stream; later restarts start nothing (shutdown).
    void stop_all_streams();

    // The agent's client, dialled first when there is none.
    Result<TrelvoServiceClient> agent() const { return connection_->connection(); }

    // One probe of the agent. Its outcome goes to `then` on the link's
    // completion thread, so no thread waits for the answer; or on this one
    // when it fails before the call is made (nothing is returned then).
    std::optional<PendingCall> health_check(std::function<void(ProbeOutcome)> then) const;

    // What a forwarder task is given; each holds its own copies.
    struct ForwarderHandles {
        std::shared_ptr<ConnectionManager> connection;
        std::shared_ptr<ForwarderRun> run;
        // Forwarders this one replaces: let go of once its own stream is open.
        std::vector<std::shared_ptr<ForwarderRun>> predecessors;
        std::shared_ptr<LastDelivered> delivered;
        std::shared_ptr<StreamFailures> failures;
        std::shared_ptr<RecordBudget> records;  // of each message
        std::shared_ptr<std::atomic<bool>> is_healthy;
        // This start follows a failure that repeated: its records are not news.
        bool quiet = false;
        // How long a replaced forwarder is given to end once let go of.
        std::chrono::milliseconds predecessor_grace{};
    };
    // Why a forwarder ended other than by being let go of, and whether that
    // is news or repeats the failure before (see StreamFailures).
    struct Failure {
        Error error;
        RepeatedFailure::Note note;
    };
    using Outcome = std::expected<void, Failure>;
    static Outcome forwarding_notifications_handler(const ForwarderHandles& handles,
                                                    const Sender<NotificationList>& sender);
    static Outcome forwarding_commands_handler(const ForwarderHandles& handles,
                                               const Sender<agent::v1::Command>& sender);

    std::shared_ptr<QuitSignal> quit_tx = std::make_shared<QuitSignal>();
    GrpcStreamInfo<NotificationList> notification_stream = bounded_queue<NotificationList>(stream_queue_capacity);
    GrpcStreamInfo<agent::v1::Command> command_stream = bounded_queue<agent::v1::Command>(stream_queue_capacity);
    std::shared_ptr<std::atomic<bool>> is_healthy = std::make_shared<std::atomic<bool>>(false);

    const LinkTiming& timing() const { return timing_; }
    // Forwarder tasks that have not ended yet.
    int running_forwarders() const { return running_->load(); }

private:
    // The forwarders of one kind.
    struct Slot {
        std::shared_ptr<ForwarderRun> run;
        std::vector<std::shared_ptr<ForwarderRun>> superseded;  // still to be let go
        std::shared_ptr<LastDelivered> delivered = std::make_shared<LastDelivered>();
        std::shared_ptr<StreamFailures> failures;
        std::shared_ptr<RecordBudget> records;
    };
    enum class Replacement { NotNeeded, Started, Pausing };

    // Under mutex_: whether `slot` needs a new forwarder, and its handles,
    // or none when the current one works or the slot waits out a pause.
    bool needs_forwarder(const Slot& slot) const;
    std::optional<ForwarderHandles> replace(Slot& slot, Replacement& what);
    // Whether the forwarder's thread started; on failure the slot forgets the run.
    template <class Entry, class Handler>
    bool start(Slot& slot, ForwarderHandles handles, const char* thread_name, const char* failure_text,
               Sender<Entry> sender, Handler handler);

    std::shared_ptr<ConnectionManager> connection_;
    LinkTiming timing_;
    platform::ThreadStarter start_thread_;
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex_;
    bool probe_failed_ = false;  // since the last restart
    std::uint64_t answering_socket_ = 0;
    Slot notifications_;
    Slot commands_;
    bool stopped_ = false;
};

// Runs until the manager's quit signal is sent; never fails.
Result<void> keep_grpc_alive(std::shared_ptr<GrpcEndpointManager> manager);

}  // namespace trelvo::connection
