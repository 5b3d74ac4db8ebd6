// The health task: one "health" event per probe, the record's JSON form, and
// its rhythm (two probes back to back, then one per interval).

#include "connection/health.hpp"

#include "link_fixture.hpp"

namespace trelvo::testing {
namespace {

using connection::Health;

TEST(HealthJson, KeepsKeyOrderAndWritesNullForNoError) {
    EXPECT_EQ(connection::to_json(Health{}), R"({"healthy":false,"version":"Unknown","error":null})");
    EXPECT_EQ(connection::to_json(Health{true, "4.2", std::nullopt}), R"({"healthy":true,"version":"4.2","error":null})");
    EXPECT_EQ(connection::to_json(Health{false, "Unknown", "Internal: \"x\""}),
              R"({"healthy":false,"version":"Unknown","error":"Internal: \"x\""})");
}

class HealthTask : public LinkTest {};

TEST_F(HealthTask, ReportsFailuresAndRecovers) {
    ASSERT_TRUE(agent.start());
    make_client();
    EXPECT_EQ(client->get_latest_health(), Health{});

    agent::v1::HealthCheckResponse answer;
    answer.set_version("4.2.0");
    answer.set_healthy(false);  // the agent's own word, passed on as it is
    agent.set_health(answer);
    run([this] { (void)client->forward_health(emitter); });
    ASSERT_TRUE(FakeAgent::wait_until([&] { return !emitter.named("health").empty(); }));

    agent.fail_health(grpc::Status(grpc::StatusCode::INTERNAL, "probe refused"));
    const auto failed = R"({"healthy":false,"version":"Unknown","error":"Internal: probe refused"})";
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("health").back().payload == failed; }));
    EXPECT_EQ(client->get_latest_health(), (Health{false, "Unknown", "Internal: probe refused"}));
    EXPECT_GE(count(log::Level::Error, R"(Failed to get health: Status { code: Internal, message: "probe refused" })"), 1u);

    answer.set_healthy(true);
    agent.set_health(answer);
    const auto recovered = R"({"healthy":true,"version":"4.2.0","error":null})";
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("health").back().payload == recovered; }));
    EXPECT_EQ(emitter.named("health").front().payload, R"({"healthy":false,"version":"4.2.0","error":null})");
}

// The interval is long next to a probe's round trip even on a slow machine,
// so "back to back" and "one interval later" cannot be mistaken.
TEST_F(HealthTask, FirstTwoProbesBackToBackThenOnePerInterval) {
    ASSERT_TRUE(agent.start());
    timing.health_interval = 1s;
    make_client();
    const auto started = std::chrono::steady_clock::now();  // no later than the first tick
    run([this] { (void)client->forward_health(emitter); });
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("health").size() >= 4; }, 30s));

    const auto interval = timing.health_interval;
    const auto events = emitter.named("health");
    EXPECT_LT(events[1].at - events[0].at, interval / 2);
    EXPECT_GE(events[2].at - started, interval);
    EXPECT_GE(events[3].at - started, 2 * interval);
}

TEST_F(HealthTask, EndsWithoutAnEventWhenNoConnectionCanBeHad) {
    make_client();  // no agent
    auto result = client->forward_health(emitter);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "transport error");
    EXPECT_TRUE(emitter.named("health").empty());
    EXPECT_EQ(client->get_latest_health(), Health{});
}

}  // namespace
}  // namespace trelvo::testing
