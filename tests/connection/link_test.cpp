// The link against a fake agent: streams open once the agent is there, a
// batch arrives once, the link recovers from an agent restart and from
// streams that end or fail, and demo mode never touches the socket.

#include "link_fixture.hpp"

#include <algorithm>

namespace trelvo::testing {
namespace {

using log::Level;

agent::v1::WatchNotificationsResponse batch(std::vector<std::pair<std::string, int>> id_and_type) {
    agent::v1::WatchNotificationsResponse response;
    for (const auto& [id, type] : id_and_type) {
        auto* n = response.add_notifications();
        n->set_id(id);
        n->set_type(static_cast<agent::v1::NotificationType>(type));
    }
    return response;
}

std::size_t events_mentioning(const FakeEmitter& emitter, const std::string& id) {
    std::size_t n = 0;
    for (const auto& e : emitter.named("notification"))
        if (e.payload.find("\"" + id + "\"") != std::string::npos) ++n;
    return n;
}

struct StartCase {
    const char* name;
    bool agent_up_at_start;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class FirstBatch : public LinkTest, public ::testing::WithParamInterface<StartCase> {};

// How many batches the link queued that hold the notification `id`.
std::size_t queued_with(const QueueReader& queue, const std::string& id) {
    std::size_t n = 0;
    for (const auto& b : queue.batches())
        for (const auto& notification : b)
            if (notification.id == id) ++n;
    return n;
}

// Up at start, the first stream pair is replaced on the first good probe; the
// replaced pair must be gone, or the batch would be queued twice.
TEST_P(FirstBatch, ArrivesOnceOverOneStreamPair) {
    if (GetParam().agent_up_at_start) {
        ASSERT_TRUE(agent.start());
    }
    make_client();
    start_keep_alive();
    read_queue();
    if (!GetParam().agent_up_at_start) {
        ASSERT_TRUE(FakeAgent::wait_until([&] { return count(Level::Info, "Started forward notifications handler") >= 1; }));
        EXPECT_FALSE(client->is_healthy());
        ASSERT_TRUE(agent.start());
    }

    ASSERT_TRUE(settled());
    EXPECT_EQ(agent.send_notifications(batch({{"first", 1}})), 1);
    EXPECT_EQ(agent.send_notifications(batch({{"marker", 1}})), 1);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return queued_with(*queued, "marker") == 1; }));
    EXPECT_EQ(queued_with(*queued, "first"), 1u);
    EXPECT_TRUE(client->is_healthy());
    // The replaced forwarders ended quietly.
    EXPECT_EQ(count(Level::Error, "Error in forwarding notifications handler: Received empty message from agent RPC"),
              0u);
    for (const auto& m : capture.messages(Level::Error))
        EXPECT_EQ(m.find("Cancelled"), std::string::npos) << m;
}

INSTANTIATE_TEST_SUITE_P(Start, FirstBatch,
                         ::testing::Values(StartCase{"agent_up", true}, StartCase{"agent_started_later", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the agent's return the link is healthy again within about two probe
// turns: at most one probe may fail once the agent listens again. (The
// deadline is generous: a probe that a slow machine answers late is no
// failure of the recovery.)
TEST_F(LinkTest, RecoversAfterTheAgentIsKilledAndRestarted) {
    timing.deadlines.health_check = 10s;
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });
    ASSERT_TRUE(settled());

    agent.kill();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return !client->is_healthy(); }));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Info, failed_probe) >= 1; }));

    capture.clear();
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    EXPECT_LE(count_prefix(Level::Info, failed_probe), 1u);
    EXPECT_EQ(count(Level::Info, "Restarting services. Healthy again"), 1u);

    EXPECT_EQ(agent.send_notifications(batch({{"after-restart", 2}})), 1);
    EXPECT_TRUE(FakeAgent::wait_until([&] { return events_mentioning(emitter, "after-restart") == 1; }));
}

struct StreamLoss {
    const char* name;
    std::function<void(FakeAgent&)> cause;
    const char* failure;  // the error text in the record of the forwarder that failed
};

void PrintTo(const StreamLoss& c, std::ostream* os) { *os << c.name; }

class StreamRestart : public LinkTest, public ::testing::WithParamInterface<StreamLoss> {};

TEST_P(StreamRestart, HappensAfterTheNextGoodProbe) {
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });
    ASSERT_TRUE(settled());
    const int opened = agent.notification_streams_opened();
    capture.clear();

    GetParam().cause(agent);
    // Whichever forwarder notices first fails; the restart that follows may
    // supersede the other before it notices, and then it ends quietly.
    const std::string failure = GetParam().failure;
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        return count(Level::Error, "Error in forwarding notifications handler: " + failure) +
                   count(Level::Error, "Error in forwarding commands handler: " + failure) >=
               1;
    }));
    agent.refuse_streams(std::nullopt);
    ASSERT_TRUE(settled() && agent.notification_streams_opened() > opened);

    EXPECT_EQ(agent.send_notifications(batch({{"after", 1}})), 1);
    EXPECT_TRUE(FakeAgent::wait_until([&] { return events_mentioning(emitter, "after") == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StreamRestart,
    ::testing::Values(
        StreamLoss{"ends", [](FakeAgent& a) { a.end_streams(); },
                   "Received empty message from agent RPC"},
        StreamLoss{"fails", [](FakeAgent& a) { a.break_streams(grpc::Status(grpc::StatusCode::INTERNAL, "boom")); },
                   "Internal: boom"},
        // The agent refuses the new streams for a while: every failing pair
        // must leave the link unhealthy, so it is retried until it works.
        StreamLoss{"is_refused_again",
                   [](FakeAgent& a) {
                       a.refuse_streams(grpc::Status(grpc::StatusCode::UNAVAILABLE, "not now"));
                       a.break_streams(grpc::Status(grpc::StatusCode::INTERNAL, "boom"));
                   },
                   "Unavailable: not now"}),
    [](const auto& info) { return std::string(info.param.name); });

// A batch with a type this program does not know (an agent a release ahead)
// is dropped whole; the stream is kept, so the agent's next batch is shown.
TEST_F(LinkTest, UnknownTypeDropsTheBatchWholeAndKeepsTheStream) {
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });
    ASSERT_TRUE(settled());
    const int opened = agent.notification_streams_opened();
    capture.clear();

    agent.send_notifications(batch({{"good-1", 1}, {"bad", 4}, {"good-2", 2}}));
    ASSERT_TRUE(FakeAgent::wait_until(
        [&] { return count(Level::Error, "Dropped a batch from agent RPC: unknown enumeration value 4") == 1; }));
    agent.send_notifications(batch({{"next", 1}}));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return !emitter.named("notification").empty(); }));
    EXPECT_NE(emitter.named("notification").front().payload.find("\"next\""), std::string::npos);
    EXPECT_EQ(events_mentioning(emitter, "good-1"), 0u);
    EXPECT_EQ(agent.notification_streams_opened(), opened);
    EXPECT_TRUE(client->is_healthy());
    EXPECT_EQ(count(Level::Info, "Restarting services. Healthy again"), 0u);
}

// The logging filter works by target, and a record's spans say which task
// wrote it: each record of the link carries the module and span it belongs to.
TEST_F(LinkTest, RecordsCarryTheirModuleAndSpan) {
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });
    run([this] { (void)client->forward_commands(emitter); });
    ASSERT_TRUE(settled());
    agent.send_notifications(batch({{"n-1", 1}}));
    agent::v1::WatchCommandsResponse branding;
    branding.mutable_command()->mutable_set_branding_message()->set_branding_message("IT");
    agent.send_command(branding);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.all().size() == 2; }));
    // A batch's record is written after its emit.
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        const auto records = capture.records();
        return std::ranges::any_of(records, [](const auto& r) { return r.message.starts_with("Emitting notifications: "); });
    }));

    const std::string grpc = "trelvo_lib::connection::grpc";
    const std::string agent_target = "trelvo_lib::connection::agent";
    struct Row {
        std::string prefix, target, innermost_span;  // span empty: none
    };
    const Row rows[] = {
        {"Starting GRPC endpoint manager", grpc, agent_target + "::keep_grpc_alive"},
        {"Restarting services. Healthy again", grpc, agent_target + "::keep_grpc_alive"},
        {"Services restarted!, healthy: ", grpc, agent_target + "::keep_grpc_alive"},
        {"Started forward notifications handler", grpc, grpc + "::forward_notifications_handler"},
        {"Notifications collected: ", grpc, grpc + "::forward_notifications_handler"},
        {"Started forward commands handler", grpc, grpc + "::forward_commands_handler"},
        {"Forwarding notifications", agent_target, ""},
        {"Emitting notifications: ", agent_target, ""},
        {"Forwarding commands", agent_target, ""},
        {"Emitting branding command: IT", agent_target, ""},
    };
    const auto records = capture.records();
    for (const auto& row : rows) {
        std::size_t seen = 0;
        for (const auto& r : records) {
            if (!r.message.starts_with(row.prefix)) continue;
            ++seen;
            EXPECT_EQ(r.target, row.target) << r.message;
            if (row.innermost_span.empty()) {
                EXPECT_TRUE(r.spans.empty()) << r.message;
            } else {
                EXPECT_TRUE(!r.spans.empty() && r.spans.front() == row.innermost_span) << r.message;
            }
        }
        EXPECT_GE(seen, 1u) << row.prefix;
    }
}

struct DemoCase {
    const char* name;
    std::optional<std::string> value;
    bool dials;
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

class DemoMode : public LinkTest, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(DemoMode, OnlyTheExactWordKeepsTheLinkOffTheSocket) {
    ASSERT_TRUE(agent.start());
    if (GetParam().value) env["BV_DEMO_MODE_ENABLED"] = *GetParam().value;
    auto connection = make_connection();

    auto dialled = connection->connection();
    EXPECT_EQ(dialled.has_value(), GetParam().dials);
    if (GetParam().dials) {
        EXPECT_TRUE(FakeAgent::wait_until([&] { return agent.connections() == 1; }));
        return;
    }
    ASSERT_EQ(dialled.error().causes, std::vector<std::string>{"Demo mode is enabled, not setting socket path"});
    EXPECT_EQ(count(Level::Debug, "socket path: " + socket.path()), 0u);

    // The whole client, too, stays away from the agent.
    make_client();
    start_keep_alive();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Info, failed_probe) >= 1; }));
    EXPECT_FALSE(client->dismiss_notification("n-1").has_value());
    EXPECT_FALSE(client->forward_health(emitter).has_value());
    EXPECT_EQ(agent.connections(), 0);
    EXPECT_EQ(agent.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, DemoMode,
                         ::testing::Values(DemoCase{"true", "true", false}, DemoCase{"capitals", "TRUE", true},
                                           DemoCase{"one", "1", true}, DemoCase{"leading_blank", " true", true},
                                           DemoCase{"empty", "", true}, DemoCase{"unset", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Forwarders run inline here, so each one fails inside the restart that
// started it: that failure must outlast the restart, or the link would count
// as healthy with no stream and never restart again. The failure repeats:
// it is written once, and the streams are asked for again, less and less often.
TEST_F(LinkTest, AForwarderThatFailsDuringTheRestartLeavesTheLinkUnhealthy) {
    ASSERT_TRUE(agent.start());
    agent.refuse_streams(grpc::Status(grpc::StatusCode::INTERNAL, "not now"));
    auto manager = std::make_shared<connection::GrpcEndpointManager>(
        make_connection(), timing, [](platform::ThreadOptions, std::function<void()> task) -> Result<void> {
            task();
            return {};
        });
    std::thread loop([manager] { (void)connection::keep_grpc_alive(manager); });

    const bool retried = FakeAgent::wait_until([&] { return agent.notification_streams_opened() >= 4; });
    manager->quit_tx->send();
    loop.join();
    EXPECT_TRUE(retried);
    EXPECT_FALSE(manager->is_healthy->load());
    EXPECT_EQ(count(Level::Info, "Restarting services. Healthy again"), 1u);
    EXPECT_EQ(count(Level::Info, "Services restarted!, healthy: true"), 0u);
    EXPECT_EQ(count(Level::Info, "Services restarted!, healthy: false"), 1u);
    EXPECT_EQ(count(Level::Error, "Error in forwarding notifications handler: Internal: not now"), 1u);
    EXPECT_EQ(count(Level::Debug, "Quitting grpc keepalive"), 1u);
}

// The keep-alive cannot start the threads of its stream forwarders for a
// while (the process has none left to give): each kind's failure is an
// ERROR, written once; no forwarder counts as running, the link stays
// unhealthy, and once threads can be had again the streams are started and
// the agent's batch is shown.
TEST_F(LinkTest, AForwarderWhoseThreadCannotStartIsAnErrorAndIsTriedAgain) {
    ASSERT_TRUE(agent.start());
    std::atomic<int> refusals = 6;  // three restarts of both kinds
    connection::Client::Deps deps{make_connection(), timing, fixed_users(), focus_off()};
    deps.start_thread = [&refusals](platform::ThreadOptions options, std::function<void()> body) -> Result<void> {
        if (refusals.fetch_sub(1) > 0) return fail("cannot start the thread " + options.name + ": no threads left");
        return platform::start_detached(std::move(options), std::move(body));
    };
    client = std::make_shared<connection::Client>(std::move(deps));
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });

    ASSERT_TRUE(FakeAgent::wait_until([&] { return refusals.load() <= 0; }));
    ASSERT_TRUE(settled());
    agent.send_notifications(batch({{"after-refusals", 1}}));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return events_mentioning(emitter, "after-refusals") == 1; }));

    for (const char* kind : {"notifications", "commands"}) {
        const auto record = std::string("Error in forwarding ") + kind + " handler: cannot start the thread " + kind +
                            "-stream: no threads left";
        EXPECT_EQ(count(Level::Error, record), 1u) << kind;
    }
}

}  // namespace
}  // namespace trelvo::testing
