#pragma once
// Shared pieces of the link's tests: a fake emitter that records events, a
// socket path in a fresh temporary folder, and a fixture that runs an agent
// client against the fake agent with short pauses and stops it afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection/agent.hpp"
#include "desktop/emitter.hpp"
#include "fake_agent.hpp"
#include "log/capture.hpp"

namespace trelvo::testing {

using namespace std::chrono_literals;

class FakeEmitter : public desktop::Emitter {
public:
    struct Event {
        std::string name;
        std::string payload;
        std::chrono::steady_clock::time_point at;
    };

    Result<void> emit(std::string_view event, std::string json_payload) override {
        std::lock_guard lock(mutex_);
        if (failure_) return fail(*failure_);
        events_.push_back(Event{std::string(event), std::move(json_payload), std::chrono::steady_clock::now()});
        return {};
    }

    void fail_with(std::string message) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }

    std::vector<Event> named(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e);
        return out;
    }

    std::vector<Event> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::optional<std::string> failure_;
};

class TempSocketPath {
public:
    TempSocketPath() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trelvo-link-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        path_ = (dir_ / "agent.sock").string();
    }
    ~TempSocketPath() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& path() const { return path_; }
    std::filesystem::path dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

inline connection::LinkTiming fast_timing() {
    connection::LinkTiming t;
    t.keep_alive = 20ms;
    t.first_restart_pause = 1ms;
    t.health_interval = 50ms;
    t.receive_failure_pause = 10ms;
    t.deadlines.health_check = 300ms;
    t.deadlines.accept_notification = 600ms;
    t.deadlines.stream_start = 300ms;
    t.repeat_summary = 60s;
    t.stream_retry_first = 20ms;
    t.stream_retry_longest = 320ms;
    t.steady_stream = 2s;
    t.predecessor_grace = 2s;
    t.page_pace = 20ms;
    return t;
}

// The ids of the notifications in a batch's event payload or model list.
inline std::vector<std::string> ids_in(const std::vector<event::objects::Notification>& batch) {
    std::vector<std::string> out;
    for (const auto& n : batch) out.push_back(n.id);
    return out;
}

// Reads what the link queues for the page, in order, instead of the
// forwarding task (which hands the page only the latest of a quick run).
class QueueReader {
public:
    explicit QueueReader(connection::Receiver<connection::NotificationList> queue)
        : thread_([this, queue = std::move(queue)] {
              while (auto batch = queue.receive()) {
                  std::lock_guard lock(mutex_);
                  batches_.push_back(std::move(*batch));
              }
          }) {}
    // The queue must be closed first (the client's shutdown does).
    ~QueueReader() { thread_.join(); }

    std::vector<connection::NotificationList> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<connection::NotificationList> batches_;
    std::thread thread_;
};

inline connection::UserLookup fixed_users() {
    return {[]() -> Result<std::string> { return "jdoe"; }, []() -> Result<std::string> { return "Jane Doe"; }};
}

inline event::objects::FocusModeFilter focus_off() {
    return event::objects::FocusModeFilter({[]() -> Result<bool> { return false; },
                                            []() -> std::int64_t { return 1'700'000'000; }});
}

// Runs an agent client against the fake agent; everything started is ended
// in TearDown.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { env["TRELVO_SOCKET"] = socket.path(); }

    void TearDown() override {
        if (HasFailure()) dump_records();
        if (client) client->shutdown();
        for (auto& t : threads) t.join();
        if (client) {
            EXPECT_TRUE(FakeAgent::wait_until([&] { return client->running_forwarders() == 0; }));
        }
        agent.stop();
    }

    // Reads `env` as it is at each look-up; change it only while no link thread runs.
    connection::EnvLookup env_lookup() {
        return [this](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    }

    std::shared_ptr<connection::ConnectionManager> make_connection() {
        return std::make_shared<connection::ConnectionManager>(env_lookup(), timing);
    }

    connection::Client& make_client(connection::UserLookup users = fixed_users()) {
        client = std::make_shared<connection::Client>(
            connection::Client::Deps{make_connection(), timing, std::move(users), focus_off()});
        return *client;
    }

    // Runs a blocking operation of the client on a thread of its own.
    void run(std::function<void()> operation) { threads.emplace_back(std::move(operation)); }

    void start_keep_alive() {
        run([c = client] { (void)c->start_grpc_manager(); });
    }

    // Reads the link's queue in place of forward_notifications.
    void read_queue() { queued.emplace(client->notification_queue()); }

    // Healthy, one forwarder of each kind running and one stream of each
    // kind open at the agent, steadily for longer than the agent takes to
    // notice a cancelled stream (so a replaced stream is not counted).
    bool settled() {
        const auto steady = [&] {
            return client->is_healthy() && client->running_forwarders() == 2 && agent.open_notification_streams() == 1 &&
                   agent.open_command_streams() == 1;
        };
        auto since = std::chrono::steady_clock::now();
        return FakeAgent::wait_until([&] {
            if (!steady()) since = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - since >= 60ms;
        });
    }

    std::size_t count(log::Level level, std::string_view message) const {
        std::size_t n = 0;
        for (const auto& m : capture.messages(level))
            if (m == message) ++n;
        return n;
    }

    std::size_t count_prefix(log::Level level, std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& m : capture.messages(level))
            if (m.starts_with(prefix)) ++n;
        return n;
    }

    // What the link logged, for the reader of a failed test.
    void dump_records() const {
        for (const auto& r : capture.records())
            std::cerr << "  [" << static_cast<int>(r.level) << "] " << r.target << ": " << r.message << "\n";
    }

    static constexpr std::string_view failed_probe = "Error sending request to GRPC health check: error ";

    log::Capture capture;
    TempSocketPath socket;
    std::map<std::string, std::string> env;
    connection::LinkTiming timing = fast_timing();
    FakeAgent agent{socket.path()};
    FakeEmitter emitter;
    std::shared_ptr<connection::Client> client;
    std::vector<std::thread> threads;
    std::optional<QueueReader> queued;  // ends once TearDown has shut the client down
};

}  // namespace trelvo::testing
