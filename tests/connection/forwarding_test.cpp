// The forwarding tasks: batches and commands from the agent become events,
// in order, with the latest list kept as the agent sent it.

#include "link_fixture.hpp"

namespace trelvo::testing {
namespace {

using log::Level;

agent::v1::WatchNotificationsResponse one_notification(const std::string& id) {
    agent::v1::WatchNotificationsResponse response;
    auto* n = response.add_notifications();
    n->set_id(id);
    n->set_type(agent::v1::NOTIFICATION_TYPE_PATCH_POLICY);
    return response;
}

class Forwarding : public LinkTest {
protected:
    void start_link() {
        ASSERT_TRUE(agent.start());
        make_client();
        start_keep_alive();
        ASSERT_TRUE(settled());
    }
};

TEST_F(Forwarding, EmptyBatchIsEmittedAndEmptiesTheLatestList) {
    start_link();
    run([this] { (void)client->forward_notifications(emitter); });
    EXPECT_TRUE(client->get_latest_notifications().empty());

    // Packages out of order: the event sorts them, the latest list keeps the agent's order.
    auto first = one_notification("n-1");
    for (const auto* name : {"zeta", "Alpha"}) first.mutable_notifications(0)->add_packages()->set_name(name);
    agent.send_notifications(first);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("notification").size() == 1; }));
    EXPECT_NE(emitter.named("notification")[0].payload.find(R"("packages":[{"name":"Alpha","version":""},{"name":"zeta")"),
              std::string::npos);
    ASSERT_TRUE(FakeAgent::wait_until([&] { return client->get_latest_notifications().size() == 1; }));
    EXPECT_EQ(client->get_latest_notifications()[0].packages[0].name, "zeta");

    agent.send_notifications(agent::v1::WatchNotificationsResponse{});
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("notification").size() == 2; }));
    EXPECT_EQ(emitter.named("notification")[1].payload, R"({"notifications":[],"should_display_reminder":true})");
    EXPECT_TRUE(FakeAgent::wait_until([&] { return client->get_latest_notifications().empty(); }));
    EXPECT_EQ(capture.messages(Level::Debug).back(), "Got 0 initial notifications");
}

TEST_F(Forwarding, CommandsBecomeEventsAndEmptyOnesEmitNothing) {
    start_link();
    run([this] { (void)client->forward_commands(emitter); });

    agent::v1::WatchCommandsResponse without_command;
    agent::v1::WatchCommandsResponse nothing_set;
    nothing_set.mutable_command();
    agent::v1::WatchCommandsResponse branding, tooltip, title;
    branding.mutable_command()->mutable_set_branding_message()->set_branding_message("");
    tooltip.mutable_command()->mutable_set_tray_tooltip()->set_tooltip_text("Updates \"soon\"");
    title.mutable_command()->mutable_set_titlebar_title()->set_titlebar_title("IT");
    for (const auto* c : {&without_command, &nothing_set, &branding, &tooltip, &title}) agent.send_command(*c);

    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.all().size() == 3; }));
    const auto events = emitter.all();
    EXPECT_EQ(events[0].name, "set-branding-message");
    EXPECT_EQ(events[0].payload, R"("")");
    EXPECT_EQ(events[1].name, "set-tray-tooltip");
    EXPECT_EQ(events[1].payload, R"("Updates \"soon\"")");
    EXPECT_EQ(events[2].name, "set-titlebar-title");
    EXPECT_EQ(events[2].payload, R"("IT")");
    EXPECT_EQ(count(Level::Debug, "Received empty command from commands stream"), 1u);
    EXPECT_EQ(count(Level::Error, "Received empty command from commands stream. (Error converting type)"), 1u);
}

// Before the page is ready the queue fills and the forwarder waits with the
// next batch in hand; the page then gets the agent's latest state at once,
// in one event, and the agent's later batches as they come.
TEST_F(Forwarding, ABacklogReachesThePageAsItsLatestBatch) {
    start_link();
    constexpr int batches = 1001;  // one more than the queue holds
    for (int i = 0; i < batches; ++i) agent.send_notifications(one_notification("b" + std::to_string(i)));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return client->pending_notification_batches() == 1000; }));

    run([this] { (void)client->forward_notifications(emitter); });
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        const auto events = emitter.named("notification");
        return !events.empty() && events.back().payload.find("\"b1000\"") != std::string::npos;
    }));
    // The forwarder held b1000 when the backlog went: at most two events.
    EXPECT_LE(emitter.named("notification").size(), 2u);
    // The cache follows the emit, so it may be a moment behind the page.
    EXPECT_TRUE(FakeAgent::wait_until([&] {
        const auto latest = client->get_latest_notifications();
        return latest.size() == 1 && latest[0].id == "b1000";
    }));

    agent.send_notifications(one_notification("after"));
    ASSERT_TRUE(FakeAgent::wait_until([&] { return emitter.named("notification").back().payload.find("\"after\"") != std::string::npos; }));
}

// Batches that come faster than the page's pace reach it merged: each event
// carries the latest batch, events keep their distance, and nothing newer is
// passed over.
TEST_F(Forwarding, AFloodReachesThePagePacedWithTheLatestBatch) {
    timing.page_pace = 50ms;
    start_link();
    run([this] { (void)client->forward_notifications(emitter); });
    constexpr int batches = 2000;
    for (int i = 0; i < batches; ++i) agent.send_notifications(one_notification("f" + std::to_string(i)));
    const std::string last = "\"f" + std::to_string(batches - 1) + "\"";
    ASSERT_TRUE(FakeAgent::wait_until([&] {
        const auto events = emitter.named("notification");
        return !events.empty() && events.back().payload.find(last) != std::string::npos;
    }, 30s));

    const auto events = emitter.named("notification");
    EXPECT_LT(events.size(), static_cast<std::size_t>(batches));
    int previous = -1;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto at = events[i].payload.find("\"f") + 2;
        const int number = std::stoi(events[i].payload.substr(at));
        EXPECT_GT(number, previous) << "event " << i;
        previous = number;
        if (i > 0) {
            EXPECT_GE(events[i].at - events[i - 1].at, 50ms) << "event " << i;
        }
    }
    // A flood is not written batch by batch.
    EXPECT_LT(count_prefix(Level::Info, "Emitting notifications: "), events.size() + 1);
    EXPECT_LT(count_prefix(Level::Debug, "Notifications received from grpc: "), static_cast<std::size_t>(batches));
}

TEST_F(Forwarding, FailedEmitEndsTheTask) {
    start_link();
    emitter.fail_with("window gone");
    Result<void> result;
    run([&] { result = client->forward_notifications(emitter); });
    agent.send_notifications(one_notification("n-1"));
    threads.back().join();
    threads.pop_back();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "window gone");
    EXPECT_TRUE(client->get_latest_notifications().empty());
}

}  // namespace
}  // namespace trelvo::testing
