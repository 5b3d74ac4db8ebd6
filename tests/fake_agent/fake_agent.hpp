#pragma once
// A stand-in for the agent: a gRPC server of agent.v1 on a Unix socket that
// tests drive. It accepts connections itself (so it can count them and cut
// them like a killed process would) and hands each to the gRPC server.

#include <grpcpp/support/status.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"

namespace trelvo::testing {

class FakeAgent {
public:
    explicit FakeAgent(std::string socket_path);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    struct Options {
        // The server closes connections this old, as gRPC servers are often
        // set to: GOAWAY first, then streams on it run on.
        std::optional<std::chrono::milliseconds> max_connection_age;
    };

    // Listens on the path (a stale socket file is replaced) and serves.
    Result<void> start(Options options = {});
    // Shuts down in order: open streams end with Unavailable, the socket file goes.
    void stop();
    // Like a killed process: every connection is cut at once, nothing is said.
    void kill();
    bool running() const;
    const std::string& socket_path() const { return path_; }

    // What the agent answers. Probes answer `health` unless failing.
    void set_health(agent::v1::HealthCheckResponse health);
    void fail_health(grpc::Status status);
    void set_accept_status(grpc::Status status);
    // Accepts are heard at once and answered this much later.
    void delay_accepts(std::chrono::milliseconds delay);
    // New streams fail at once with `status` (nullopt: serve them again).
    void refuse_streams(std::optional<grpc::Status> status);
    // Sent to every stream right after it opens, as a real agent sends its
    // current state.
    void set_initial_notifications(std::vector<agent::v1::WatchNotificationsResponse> batches);
    void set_initial_commands(std::vector<agent::v1::WatchCommandsResponse> commands);

    // Calls are taken but answered only once this is undone (or the agent stops).
    void hang(bool hung);

    // Sent to every open stream of that kind; gives how many streams got it.
    int send_notifications(const agent::v1::WatchNotificationsResponse& batch);
    int send_command(const agent::v1::WatchCommandsResponse& command);
    // Makes `batch` the agent's current state and sends it to every open
    // stream, in one step: a stream opening meanwhile gets it exactly once.
    int publish_notifications(const agent::v1::WatchNotificationsResponse& batch);
    // The same with bytes sent as they are, as one message.
    int send_raw_notifications(const std::string& bytes);
    int send_raw_command(const std::string& bytes);
    // Every notifications message the transport took, in that order, over
    // every stream since construction.
    std::vector<std::string> notifications_written() const;
    // Finish every open stream cleanly, or with `status`.
    void end_streams();
    void break_streams(grpc::Status status);

    std::vector<agent::v1::AcceptNotificationRequest> accepts() const;
    int connections() const;            // accepted since construction
    int calls() const;                  // RPCs of any kind since construction
    int open_notification_streams() const;
    int open_command_streams() const;
    int notification_streams_opened() const;  // since construction

    // Polls `condition` until it holds or `timeout` passes; true when it held.
    static bool wait_until(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

    struct State;

private:
    std::string path_;
    std::shared_ptr<State> state_;
};

}  // namespace trelvo::testing
