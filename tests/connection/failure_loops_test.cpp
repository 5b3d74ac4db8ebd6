// An agent whose probes are fine but whose streams fail the same way again
// and again (its current state holds a type this program does not know; it
// ends every stream at once; it does not offer the call): the log takes the
// first failure and summaries, streams are asked for less and less often, and
// once the agent behaves, its batch is shown soon.

#include "link_fixture.hpp"

namespace trelvo::testing {
namespace {

using log::Level;

agent::v1::WatchNotificationsResponse batch(const std::string& id, int type) {
    agent::v1::WatchNotificationsResponse response;
    auto* notification = response.add_notifications();
    notification->set_id(id);
    notification->set_type(static_cast<agent::v1::NotificationType>(type));
    return response;
}

struct Loop {
    const char* name;
    std::function<void(FakeAgent&)> misbehave;  // before the link starts
    std::function<void(FakeAgent&)> meanwhile;  // now and then while it goes on
    std::function<void(FakeAgent&)> behave;     // and what ends it
    const char* record;                         // the failure's record, without summary
    bool stream_held;
};

void PrintTo(const Loop& c, std::ostream* os) { *os << c.name; }

class FailureLoop : public LinkTest, public ::testing::WithParamInterface<Loop> {};

TEST_P(FailureLoop, IsLoggedOnceThenSummedUpAndBacksOff) {
    const auto& c = GetParam();
    timing.repeat_summary = 500ms;
    c.misbehave(agent);
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });

    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Error, c.record) >= 1; }));
    for (const auto until = began + 3s; std::chrono::steady_clock::now() < until;) {
        c.meanwhile(agent);
        std::this_thread::sleep_for(250ms);
    }
    const auto held = std::chrono::steady_clock::now() - began;
    const auto summaries = static_cast<std::size_t>(held / timing.repeat_summary) + 1;

    // Without the pause every probe turn (20 ms) would open a stream: ~150.
    const auto pauses = static_cast<int>(held / timing.stream_retry_longest);
    EXPECT_LE(agent.notification_streams_opened(), c.stream_held ? 2 : 8 + pauses) << "streams opened";
    EXPECT_LE(count_prefix(Level::Error, c.record), 1 + summaries);
    // At start, and at each kind of stream's first failure: on a busy
    // machine the two kinds fail in probe turns of their own.
    EXPECT_LE(count(Level::Info, "Restarting services. Healthy again"), 3u);
    EXPECT_LE(count(Level::Info, "Started forward notifications handler"), 3u);
    std::size_t written = 0;
    for (const auto& r : capture.records())
        if (r.level >= Level::Info) ++written;
    // Both kinds of stream fail alike, each summed up on its own.
    EXPECT_LE(written, 14 + 2 * summaries) << "records at INFO and above";

    c.behave(agent);
    agent.publish_notifications(batch("known", 1));
    EXPECT_TRUE(FakeAgent::wait_until([&] {
        const auto events = emitter.named("notification");
        return !events.empty() && events.back().payload.find("\"known\"") != std::string::npos;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Agents, FailureLoop,
    ::testing::Values(
        // The state a release ahead would send, again on every stream and
        // now and then on the stream it holds.
        Loop{"unknown_type_in_current_state",
             [](FakeAgent& a) { a.set_initial_notifications({batch("ahead", 7)}); },
             [](FakeAgent& a) { a.send_notifications(batch("ahead", 7)); }, [](FakeAgent&) {},
             "Dropped a batch from agent RPC: unknown enumeration value 7", true},
        Loop{"ends_every_stream_at_once", [](FakeAgent& a) { a.refuse_streams(grpc::Status::OK); }, [](FakeAgent&) {},
             [](FakeAgent& a) { a.refuse_streams(std::nullopt); },
             "Error in forwarding notifications handler: Received empty message from agent RPC", false},
        Loop{"unimplemented",
             [](FakeAgent& a) { a.refuse_streams(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "")); },
             [](FakeAgent&) {}, [](FakeAgent& a) { a.refuse_streams(std::nullopt); },
             "Error in forwarding notifications handler: Unimplemented", false}),
    [](const auto& info) { return std::string(info.param.name); });

// After streams the agent failed again and again (so that their next start
// waits out a long pause), the agent is restarted and serves its streams:
// its first batch is shown at once, not after the pause of the old one.
class SaneAgentAfterFailures : public LinkTest, public ::testing::WithParamInterface<Loop> {};

TEST_P(SaneAgentAfterFailures, GetsItsFirstBatchShownWithinThreeSeconds) {
    const auto& c = GetParam();
    timing.stream_retry_first = 60s;  // the pause after the first repeat: far beyond the test
    timing.stream_retry_longest = 60s;
    c.misbehave(agent);
    ASSERT_TRUE(agent.start());
    make_client();
    start_keep_alive();
    run([this] { (void)client->forward_notifications(emitter); });
    // The failure repeated, and no forwarder runs: the next start waits.
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        return agent.notification_streams_opened() >= 2 && client->running_forwarders() == 0;
    }));

    agent.kill();
    c.behave(agent);
    agent.set_initial_notifications({batch("sane", 1)});
    ASSERT_TRUE(agent.start());
    EXPECT_TRUE(FakeAgent::wait_until(
        [&] {
            const auto events = emitter.named("notification");
            return !events.empty() && events.back().payload.find("\"sane\"") != std::string::npos;
        },
        3s))
        << "the first batch of the restarted agent was not shown within 3 s";
}

INSTANTIATE_TEST_SUITE_P(
    Agents, SaneAgentAfterFailures,
    ::testing::Values(Loop{"ends_every_stream_at_once", [](FakeAgent& a) { a.refuse_streams(grpc::Status::OK); },
                           [](FakeAgent&) {}, [](FakeAgent& a) { a.refuse_streams(std::nullopt); }, "", false},
                      Loop{"unimplemented",
                           [](FakeAgent& a) { a.refuse_streams(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "")); },
                           [](FakeAgent&) {}, [](FakeAgent& a) { a.refuse_streams(std::nullopt); }, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::testing
