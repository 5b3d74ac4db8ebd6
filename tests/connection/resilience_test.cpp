// The link against agents that misbehave or restart while they talk: a
// message that does not decode, the current state sent on every new stream,
// restarts under traffic, an agent that never answers, a long absence, and an
// agent that reports itself unavailable.

#include <regex>

#include "link_fixture.hpp"
#include "raw_agent.hpp"

namespace trelvo::testing {
namespace {

using log::Level;

agent::v1::WatchNotificationsResponse numbered(int n) {
    agent::v1::WatchNotificationsResponse response;
    auto* notification = response.add_notifications();
    notification->set_id("b" + std::to_string(n));
    notification->set_type(agent::v1::NOTIFICATION_TYPE_REBOOT);
    return response;
}

agent::v1::WatchCommandsResponse branding(const std::string& text) {
    agent::v1::WatchCommandsResponse response;
    response.mutable_command()->mutable_set_branding_message()->set_branding_message(text);
    return response;
}

// The numbers of the batches in the page's "notification" events, in order.
std::vector<int> emitted_numbers(const FakeEmitter& emitter) {
    static const std::regex id(R"re("id":"b([0-9]+)")re");
    std::vector<int> out;
    for (const auto& e : emitter.named("notification")) {
        std::smatch m;
        if (std::regex_search(e.payload, m, id)) out.push_back(std::stoi(m[1]));
    }
    return out;
}

std::size_t events_with(const FakeEmitter& emitter, std::string_view name, std::string_view part) {
    std::size_t n = 0;
    for (const auto& e : emitter.named(name))
        if (e.payload.find(part) != std::string::npos) ++n;
    return n;
}

class Resilience : public LinkTest {
protected:
    void start_link() {
        ASSERT_TRUE(agent.start());
        make_client();
        start_keep_alive();
        run([this] { (void)client->forward_notifications(emitter); });
        run([this] { (void)client->forward_commands(emitter); });
        ASSERT_TRUE(settled());
    }

    // Lets `turns` more probes reach the agent.
    bool probe_turns(int turns) {
        const int calls = agent.calls();
        return FakeAgent::wait_until([&] { return agent.calls() >= calls + turns; });
    }
};

struct BadMessage {
    const char* name;
    bool commands;  // on the commands stream, else on the notifications stream
    std::string bytes;
    const char* reason;
};

void PrintTo(const BadMessage& c, std::ostream* os) { *os << c.name; }

class UndecodableMessage : public Resilience, public ::testing::WithParamInterface<BadMessage> {};

// The agent keeps the stream open after the bad message: the reader must not
// wait for it to end.
TEST_P(UndecodableMessage, EndsItsStreamWithAnErrorAndTheLinkRecovers) {
    const auto& c = GetParam();
    start_link();
    const auto restarts = count(Level::Info, "Restarting services. Healthy again");
    if (c.commands) {
        agent.send_raw_command(c.bytes);
    } else {
        agent.send_raw_notifications(c.bytes);
    }

    const std::string stream = c.commands ? "WatchCommands" : "WatchNotifications";
    const std::string handler = c.commands ? "commands" : "notifications";
    const std::string record =
        "Error in forwarding " + handler + " handler: Internal: " + stream + ": cannot decode agent.v1.";
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Error, record) == 1; }));
    for (const auto& m : capture.messages(Level::Error))
        if (m.starts_with(record)) {
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
        }
    EXPECT_EQ(count_prefix(Level::Error, "Error receiving message from agent RPC: Status { code: Internal, message: \"" +
                                             stream + ": cannot decode"),
              1u);
    // Only a link whose flag was cleared is restarted.
    ASSERT_TRUE(FakeAgent::wait_until(
        [&] { return count(Level::Info, "Restarting services. Healthy again") > restarts; }));
    ASSERT_TRUE(settled());

    if (c.commands) {
        agent.send_command(branding("after"));
        EXPECT_TRUE(FakeAgent::wait_until([&] { return events_with(emitter, "set-branding-message", "after") == 1; }));
    } else {
        agent.send_notifications(numbered(7));
        EXPECT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter) == std::vector<int>{7}; }));
    }
}

std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, UndecodableMessage,
    ::testing::Values(
        BadMessage{"notifications_text_not_utf8", false, raw({0x12, 0x04, 0x0A, 0x02, 0xFF, 0xFE}), "not valid UTF-8"},
        BadMessage{"notifications_truncated", false, raw({0x12, 0x05, 0x0A, 0x03, 0x61}), "cut short"},
        BadMessage{"notifications_wrong_wire_type", false, raw({0x0A, 0x01, 0x00}), "has wire type 2, not 0"},
        BadMessage{"commands_text_not_utf8", true, raw({0x0A, 0x06, 0x0A, 0x04, 0x0A, 0x02, 0xFF, 0xFE}),
                   "not valid UTF-8"},
        BadMessage{"commands_truncated", true, raw({0x0A, 0x05, 0x0A, 0x03, 0x61}), "cut short"},
        BadMessage{"commands_wrong_wire_type", true, raw({0x08, 0x01}), "has wire type 0, not 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real agent sends its current state the moment a stream opens. Start-up
// must not open a second stream that would bring it again, and after a
// restart of the agent what the page already shows is not shown again.
TEST_F(Resilience, CurrentStateSentOnEveryNewStreamIsShownOnce) {
    // The agent answers: a probe a busy machine answers late is not a silent agent.
    timing.deadlines.health_check = 10s;
    agent.set_initial_notifications({numbered(1)});
    agent::v1::WatchCommandsResponse tooltip;
    tooltip.mutable_command()->mutable_set_tray_tooltip()->set_tooltip_text("Updates");
    agent.set_initial_commands({branding("Managed by IT"), tooltip});
    start_link();
    ASSERT_TRUE(probe_turns(5));
    EXPECT_EQ(emitted_numbers(emitter), std::vector<int>{1});
    EXPECT_EQ(emitter.named("set-branding-message").size(), 1u);
    EXPECT_EQ(emitter.named("set-tray-tooltip").size(), 1u);
    EXPECT_EQ(agent.notification_streams_opened(), 1);

    agent.stop();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return !client->is_healthy(); }));
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(probe_turns(5));
    EXPECT_EQ(emitted_numbers(emitter), std::vector<int>{1});
    EXPECT_EQ(emitter.named("set-branding-message").size(), 1u);
    EXPECT_EQ(emitter.named("set-tray-tooltip").size(), 1u);

    // Back with a new state: that one is shown, once.
    agent.stop();
    agent.set_initial_notifications({numbered(2)});
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter).size() == 2; }));
    ASSERT_TRUE(probe_turns(5));
    EXPECT_EQ(emitted_numbers(emitter), (std::vector<int>{1, 2}));
    EXPECT_EQ(emitter.named("set-branding-message").size(), 1u);
}

struct Press {
    const char* name;
    bool agent_away;  // the press comes while the agent is restarting, and fails
};

void PrintTo(const Press& c, std::ostream* os) { *os << c.name; }

class PressThenRestart : public Resilience, public ::testing::WithParamInterface<Press> {};

// After a press the page shows a view of its own (in progress, or the
// failure); the agent's state, re-sent byte for byte on its next stream,
// must reach the page again so that it decides the view, once.
TEST_P(PressThenRestart, TheReSentStateReachesThePageAgain) {
    agent.set_initial_notifications({numbered(1)});
    start_link();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter) == std::vector<int>{1}; }));

    agent.stop();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return !client->is_healthy(); }));
    if (GetParam().agent_away) {
        EXPECT_FALSE(client->dismiss_notification("b1").has_value());
        ASSERT_TRUE(agent.start());
    } else {
        ASSERT_TRUE(agent.start());
        ASSERT_TRUE(settled());
        EXPECT_TRUE(client->dismiss_notification("b1").has_value());
        agent.stop();
        ASSERT_TRUE(FakeAgent::wait_until([&] { return !client->is_healthy(); }));
        ASSERT_TRUE(agent.start());
    }
    ASSERT_TRUE(settled());
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter) == std::vector<int>{1, 1}; }));
    ASSERT_TRUE(probe_turns(5));
    EXPECT_EQ(emitted_numbers(emitter), (std::vector<int>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Presses, PressThenRestart,
                         ::testing::Values(Press{"failed_while_the_agent_restarts", true},
                                           Press{"accepted_then_the_agent_restarts", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The agent publishes a numbered batch every few milliseconds while it is
// restarted, or breaks its streams, again and again. Every batch it wrote on
// a stream the link held is queued for the page once, in order, and the last
// one queued is the latest. (The page is handed the latest of what comes in
// quick succession; what the link queues is what this is about.)
TEST_F(Resilience, RestartsUnderTrafficLoseNothingAndRepeatNothing) {
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    read_queue();
    ASSERT_TRUE(settled());
    std::atomic<bool> writing = true;
    std::atomic<int> last = 0;
    std::thread writer([&] {
        for (int n = 1; writing; ++n) {
            agent.publish_notifications(numbered(n));
            last = n;
            std::this_thread::sleep_for(2ms);
        }
    });
    constexpr int restarts = 16;
    for (int i = 0; i < restarts; ++i) {
        if (i % 2 == 0) {
            agent.stop();
            ASSERT_TRUE(agent.start());
        } else {
            agent.break_streams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "restarting"));
        }
        ASSERT_TRUE(settled()) << "after restart " << i;
    }
    writing = false;
    writer.join();
    const int latest = last;
    auto queued_numbers = [&] {
        std::vector<int> out;
        for (const auto& batch : queued->batches()) out.push_back(std::stoi(batch.at(0).id.substr(1)));
        return out;
    };
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        const auto seen = queued_numbers();
        return !seen.empty() && seen.back() == latest;
    }, 20s)) << "the latest batch was never queued, " << latest;

    std::set<int> written;
    for (const auto& bytes : agent.notifications_written()) {
        agent::v1::WatchNotificationsResponse batch;
        ASSERT_TRUE(batch.ParseFromString(bytes));
        written.insert(std::stoi(batch.notifications(0).id().substr(1)));
    }
    const auto seen = queued_numbers();
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1], seen[i]) << "batch " << seen[i] << " after " << seen[i - 1];
    const std::set<int> shown(seen.begin(), seen.end());
    std::vector<int> lost;
    std::set_difference(written.begin(), written.end(), shown.begin(), shown.end(), std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " batches lost, the first " << lost.front();
    EXPECT_EQ(shown.size(), written.size());
    EXPECT_GT(written.size(), static_cast<std::size_t>(restarts));
}

// A peer that takes the connection and never answers: the probe gives up at
// its deadline, the user's accept is answered with an error, and an agent
// that takes over the socket path is reached although the silent peer keeps
// its connections open.
TEST_F(Resilience, AnAgentThatNeverAnswersIsLeftForOneThatDoes) {
    RawAgent silent(socket.path());
    ASSERT_TRUE(silent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });

    const std::string deadline = std::string(failed_probe) + "DeadlineExceeded: the agent did not answer HealthCheck within 300 ms";
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count(Level::Info, deadline) == 1; }));
    EXPECT_FALSE(client->is_healthy());
    auto accepted = client->dismiss_notification("n-1");
    ASSERT_FALSE(accepted.has_value());
    EXPECT_EQ(accepted.error().display(), "DeadlineExceeded: the agent did not answer AcceptNotification within 600 ms");

    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    EXPECT_GE(silent.connections(), 2);
    agent.send_notifications(numbered(3));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter) == std::vector<int>{3}; }));
}

// Nobody drains the queue (the page never said it is ready) and the stream
// forwarder waits for room with a batch in hand. When the agent falls silent
// and the link moves on, that forwarder is let go of: it does not stay
// blocked behind its successor, and the page gets the latest state later.
TEST_F(Resilience, AForwarderWaitingForRoomCanBeLetGoOf) {
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    ASSERT_TRUE(settled());
    for (int i = 0; i <= 1000; ++i) agent.publish_notifications(numbered(i));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return client->pending_notification_batches() == 1000; }));

    // Counted before the agent falls silent: a slow probe may have failed
    // already, and the link may dial its next connection before this thread
    // looks again.
    const int connections = agent.connections();
    const std::string silent = std::string(failed_probe) + "DeadlineExceeded: the agent did not answer HealthCheck";
    const auto failed_before = count_prefix(Level::Info, silent);
    agent.hang(true);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Info, silent) > failed_before; }));
    agent.hang(false);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return agent.connections() > connections; }));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count(Level::Debug, "Forwarding streams done") >= 1; }));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return client->running_forwarders() == 2; }));

    run([this] { (void)client->forward_notifications(emitter); });
    EXPECT_TRUE(FakeAgent::wait_until([&] {
        const auto seen = emitted_numbers(emitter);
        return !seen.empty() && seen.back() == 1000;
    }));
}

// With the agent away, each probe fails alike: the failure is written once,
// then only summed up; its end is written too.
TEST_F(Resilience, AnAbsentAgentIsLoggedOnceThenSummarised) {
    timing.keep_alive = 2ms;
    timing.repeat_summary = 250ms;
    make_client();
    start_keep_alive();
    const std::string summary = "(the same failure ";
    auto summaries = [&] {
        std::vector<std::size_t> counts;
        for (const auto& m : capture.messages(Level::Info))
            if (m.starts_with(failed_probe) && m.find(summary) != std::string::npos)
                counts.push_back(std::stoul(m.substr(m.find(summary) + summary.size())));
        return counts;
    };
    // Many probes, counted by what the summaries say rather than by time.
    auto probes = [&] {
        std::size_t n = 1;
        for (auto repeats : summaries()) n += repeats;
        return n;
    };
    ASSERT_TRUE(FakeAgent::wait_until([&] { return summaries().size() >= 3 && probes() >= 50; }, 60s));
    EXPECT_EQ(count(Level::Debug, "Attempting to establish connection"), 1u);
    EXPECT_EQ(count(Level::Debug, "socket path: " + socket.path()), 1u);
    EXPECT_EQ(count_prefix(Level::Error, "Failed to connect to trelvo: "), 1u);
    std::size_t written = 0;
    for (const auto& r : capture.records())
        if (r.level >= Level::Debug) ++written;
    // The dial's three records, the probe's, both forwarders' start and end, the summaries.
    EXPECT_LE(written, 8 + summaries().size() + 2);

    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count(Level::Info, "Restarting services. Healthy again") == 1; }));
    EXPECT_EQ(count_prefix(Level::Info, "Health check answered again after "), 1u);
    EXPECT_EQ(count(Level::Debug, "Connected to trelvo"), 1u);
}

// "Unavailable" from the agent is its own word on its state; the connection
// under it is fine, so nothing is dialled again and the streams stay.
TEST_F(Resilience, AnUnavailableAnswerFromTheAgentDialsNothingNew) {
    // The agent answers: a probe a busy machine answers late is not a silent agent.
    timing.deadlines.health_check = 10s;
    start_link();
    const int connections = agent.connections();
    const int streams = agent.notification_streams_opened();
    agent.fail_health(grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy"));
    ASSERT_TRUE(probe_turns(10));
    EXPECT_FALSE(client->is_healthy());
    EXPECT_EQ(agent.connections(), connections);

    agent::v1::HealthCheckResponse fine;
    fine.set_healthy(true);
    agent.set_health(fine);
    ASSERT_TRUE(settled());
    agent.send_notifications(numbered(4));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitted_numbers(emitter) == std::vector<int>{4}; }));
    EXPECT_EQ(agent.connections(), connections);
    // Working streams are kept when the link is healthy again.
    EXPECT_EQ(agent.notification_streams_opened(), streams);
}

}  // namespace
}  // namespace trelvo::testing
