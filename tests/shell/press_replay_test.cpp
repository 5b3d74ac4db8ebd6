// A press of a notification's button and a page loaded anew: the page is
// sent the notification in progress, as the page that took the press showed
// it, so one press is one accept; a failed accept offers the button again,
// and the agent's next batch decides as ever.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "fake_desktop/call_probe.hpp"
#include "fake_desktop/fake_desktop.hpp"
#include "lib/command_table.hpp"
#include "lib/latest_events.hpp"

namespace {

using trelvo::desktop::AppHandle;
using trelvo::fake_desktop::CallProbe;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::lib::LatestEvents;

// "id=Status" for each notification of the batch payloads sent from `from` on.
std::vector<std::vector<std::string>> batches_since(const FakeRuntime& runtime, std::size_t from) {
    std::vector<std::vector<std::string>> out;
    auto all = runtime.emitted();
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(from); it != all.end(); ++it) {
        if (it->event != "notification") continue;
        std::vector<std::string> shown;
        const auto payload = nlohmann::json::parse(it->payload);
        for (const auto& n : payload["notifications"]) {
            shown.push_back(n["id"].get<std::string>() + "=" + n["status"].get<std::string>());
        }
        out.push_back(shown);
    }
    return out;
}

std::string batch(const std::vector<std::string>& notifications) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& n : notifications) {
        const auto at = n.find('=');
        list.push_back({{"id", n.substr(0, at)}, {"title", "RestartRequired"}, {"status", n.substr(at + 1)}});
    }
    return nlohmann::ordered_json{{"notifications", list}, {"should_display_reminder", false}}.dump();
}

enum class Kind { Batch, Press, Fail, Reload };

// Batch: the agent's batch (`notifications`); Press and Fail: of `id`;
// Reload: a page loaded anew is sent the latest state. `sent`: the batches
// the step sends the page.
struct Step {
    Kind kind;
    std::vector<std::string> notifications;
    std::string id;
    std::vector<std::vector<std::string>> sent;
};

Step agent(std::vector<std::string> n) { return {Kind::Batch, std::move(n), {}, {}}; }
Step press(std::string id) { return {Kind::Press, {}, std::move(id), {}}; }
Step fails(std::string id, std::vector<std::vector<std::string>> sent = {}) {
    return {Kind::Fail, {}, std::move(id), std::move(sent)};
}
Step reload(std::vector<std::string> sent) { return {Kind::Reload, {}, {}, {std::move(sent)}}; }

struct Story {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Story& s, std::ostream* os) { *os << s.name; }

class Presses : public ::testing::TestWithParam<Story> {};

TEST_P(Presses, AreWhatAPageLoadedAnewIsSent) {
    auto runtime = std::make_shared<FakeRuntime>();
    AppHandle app(runtime);
    LatestEvents latest;
    LatestEvents::Recorder forwarder(latest, app);
    int n = 0;
    for (const auto& step : GetParam().steps) {
        ++n;
        const auto before = runtime->emitted().size();
        switch (step.kind) {
            case Kind::Batch: ASSERT_TRUE(forwarder.emit("notification", batch(step.notifications))); continue;
            case Kind::Press: latest.pressed(step.id); break;
            case Kind::Fail: ASSERT_TRUE(latest.press_failed(step.id, app)); break;
            case Kind::Reload: ASSERT_TRUE(latest.replay(app)); break;
        }
        EXPECT_EQ(batches_since(*runtime, before), step.sent) << "step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replay, Presses,
    ::testing::Values(
        Story{"pressed_then_loaded_anew",
              {agent({"a=Pending"}), press("a"), reload({"a=InProgress"}), reload({"a=InProgress"})}},
        Story{"failed_before_the_page_was_loaded_anew",
              {agent({"a=Pending"}), press("a"), fails("a"), reload({"a=Pending"})}},
        Story{"failed_after_the_page_was_loaded_anew",
              {agent({"a=Pending"}), press("a"), reload({"a=InProgress"}), fails("a", {{"a=Pending"}}),
               reload({"a=Pending"})}},
        Story{"the_agents_next_batch_decides",
              {agent({"a=Pending"}), press("a"), agent({"a=Pending"}), reload({"a=Pending"})}},
        Story{"only_the_pressed_notification",
              {agent({"a=Pending", "b=Pending"}), press("b"), reload({"a=Pending", "b=InProgress"})}},
        Story{"one_of_two_presses_fails",
              {agent({"a=Pending", "b=Pending"}), press("a"), press("b"), reload({"a=InProgress", "b=InProgress"}),
               fails("a", {{"a=Pending", "b=InProgress"}})}},
        // What offers no button stays as the agent sent it.
        Story{"a_failed_notification", {agent({"a=Failed"}), press("a"), reload({"a=Failed"})}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page's press, through the command table, reaches what a page loaded
// anew is sent: in progress while the accept stands, offered again once it failed.
TEST(Presses, ThroughTheCommandTable) {
    auto runtime = std::make_shared<FakeRuntime>();
    AppHandle app(runtime);
    bool accept_fails = false;
    const trelvo::lib::AgentCommands agent{
        [&](const std::string& id) -> trelvo::Result<std::string> {
            if (accept_fails) return trelvo::fail("Failed to accept notification: agent unreachable");
            return id;
        },
        [] { return std::string("[]"); },
        [] { return std::string("{}"); },
    };
    LatestEvents::Recorder forwarder(trelvo::lib::latest_events(), app);
    ASSERT_TRUE(forwarder.emit("notification", batch({"pressed-1=Pending"})));
    const auto press = [&] {
        CallProbe probe;
        const bool handled = trelvo::lib::dispatch_command(
            app, probe.call("dismiss_notification", R"({"notificationId":"pressed-1"})"), agent);
        probe.finish(handled);
        runtime->run_tasks();
        return probe.answer();
    };
    const auto sent_to_a_new_page = [&] {
        const auto before = runtime->emitted().size();
        EXPECT_TRUE(trelvo::lib::latest_events().replay(app));
        return batches_since(*runtime, before);
    };

    ASSERT_TRUE(press()->ok);
    EXPECT_EQ(sent_to_a_new_page(), (std::vector<std::vector<std::string>>{{"pressed-1=InProgress"}}));

    accept_fails = true;
    const auto before = runtime->emitted().size();
    EXPECT_FALSE(press()->ok);
    EXPECT_EQ(batches_since(*runtime, before), (std::vector<std::vector<std::string>>{{"pressed-1=Pending"}}))
        << "the page in place was not offered the button again";
    EXPECT_EQ(sent_to_a_new_page(), (std::vector<std::vector<std::string>>{{"pressed-1=Pending"}}));
}

}  // namespace
