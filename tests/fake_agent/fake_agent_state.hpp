#pragma once
// What the fake agent's test side and its serving side share: its script,
// what it saw, and the mailboxes of its open streams.

#include <grpcpp/server.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_agent.hpp"

namespace trelvo::testing {

namespace v1 = agent::v1;

// Encoded messages waiting for one open stream, and how it is to end.
struct Mailbox {
    std::deque<std::string> pending;
    std::optional<grpc::Status> finish;
};

using Mailboxes = std::vector<std::shared_ptr<Mailbox>>;

inline std::string encoded(const google::protobuf::Message& message) { return message.SerializeAsString(); }

template <class T>
std::vector<std::string> encoded_all(const std::vector<T>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(encoded(m));
    return out;
}

struct FakeAgent::State {
    mutable std::mutex mutex;
    std::condition_variable changed;

    v1::HealthCheckResponse health;
    std::optional<grpc::Status> health_failure;
    grpc::Status accept_status = grpc::Status::OK;
    std::chrono::milliseconds accept_delay{0};
    std::optional<grpc::Status> stream_refusal;
    std::vector<std::string> initial_notifications;
    std::vector<std::string> initial_commands;
    bool hang = false;

    Mailboxes notification_streams;
    Mailboxes command_streams;
    std::vector<std::string> notifications_written;
    std::vector<v1::AcceptNotificationRequest> accepts;
    int connections = 0;
    int calls = 0;
    int notification_streams_opened = 0;
    bool stopping = false;

    // Serving machinery of the current run.
    std::unique_ptr<grpc::Service> service;
    std::unique_ptr<grpc::Server> server;
    int listener = -1;
    std::thread acceptor;
    std::vector<int> connection_fds;  // duplicates, to cut connections on kill
    bool running = false;
};

}  // namespace trelvo::testing
