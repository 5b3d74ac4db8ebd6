// The link against what an HTTP/2 peer may do besides answering: age its
// connections out (GOAWAY, then keep them for the calls on them), say GOAWAY
// and keep the socket open, or take connections but never take a stream (no
// room in its flow-control window, no stream slot free).

#include "link_fixture.hpp"
#include "raw_agent.hpp"

namespace trelvo::testing {
namespace {

using log::Level;

agent::v1::WatchNotificationsResponse one(const std::string& id) {
    agent::v1::WatchNotificationsResponse response;
    auto* notification = response.add_notifications();
    notification->set_id(id);
    notification->set_type(agent::v1::NOTIFICATION_TYPE_REBOOT);
    return response;
}

std::size_t emitted_with(const FakeEmitter& emitter, const std::string& id) {
    std::size_t n = 0;
    for (const auto& e : emitter.named("notification"))
        if (e.payload.find("\"" + id + "\"") != std::string::npos) ++n;
    return n;
}

class Peer : public LinkTest {
protected:
    void start_client() {
        make_client();
        start_keep_alive();
        run([this] { (void)client->forward_notifications(emitter); });
    }
};

// A server set to age its connections sends GOAWAY and keeps each old one
// for the streams on it. Every accept still reaches the agent, and the
// streams still deliver.
TEST_F(Peer, AnAgentThatAgesItsConnectionsOutStillGetsEveryAccept) {
    // The agent answers every call: one a busy machine answers late is no lost accept.
    timing.deadlines.accept_notification = 10s;
    timing.deadlines.health_check = 10s;
    ASSERT_TRUE(agent.start({.max_connection_age = 500ms}));
    start_client();
    ASSERT_TRUE(settled());

    int made = 0;
    for (const auto until = std::chrono::steady_clock::now() + 8s; std::chrono::steady_clock::now() < until; ++made) {
        auto accepted = client->dismiss_notification("n-" + std::to_string(made));
        EXPECT_TRUE(accepted.has_value()) << "accept " << made << ": " << accepted.error().display();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(agent.accepts().size(), static_cast<std::size_t>(made));
    // It did age them out: new calls went over new connections.
    EXPECT_GE(agent.connections(), 4);

    agent.send_notifications(one("still-streaming"));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return emitted_with(emitter, "still-streaming") == 1; }));
    for (const auto& m : capture.messages(Level::Error)) EXPECT_EQ(m.find("GOAWAY"), std::string::npos) << m;
}

// GOAWAY without closing the socket: the link takes no new call there and
// dials again; an agent that then takes the path is reached.
TEST_F(Peer, GoawayWithoutCloseMakesTheLinkDialAgain) {
    RawAgent going(socket.path(), {.speaks_http2 = true, .settings = {}, .goaway = true});
    ASSERT_TRUE(going.start());
    start_client();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return going.connections() >= 3; }));

    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    agent.send_notifications(one("after-goaway"));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return emitted_with(emitter, "after-goaway") == 1; }));
}

struct Stingy {
    const char* name;
    std::pair<std::uint16_t, std::uint32_t> setting;
};

void PrintTo(const Stingy& c, std::ostream* os) { *os << c.name; }

class StingyPeer : public Peer, public ::testing::WithParamInterface<Stingy> {};

// The first peer on the path takes the connection and never a stream; it
// stays connected while a sane agent takes over the path. Its streams never
// start: they run out their deadline and the sane agent gets streams soon.
TEST_P(StingyPeer, HoldsNoStreamSlotOnceASaneAgentTakesThePath) {
    RawAgent stingy(socket.path(), {.speaks_http2 = true, .settings = {GetParam().setting}, .goaway = false});
    ASSERT_TRUE(stingy.start());
    start_client();
    ASSERT_TRUE(FakeAgent::wait_until([&] { return stingy.connections() >= 1; }));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return count_prefix(Level::Info, failed_probe) >= 1; }));

    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(settled());
    agent.send_notifications(one("from-the-sane-agent"));
    EXPECT_TRUE(FakeAgent::wait_until([&] { return emitted_with(emitter, "from-the-sane-agent") == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Settings, StingyPeer,
                         ::testing::Values(Stingy{"initial_window_0", {0x4, 0}},
                                           Stingy{"no_concurrent_streams", {0x3, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::testing
