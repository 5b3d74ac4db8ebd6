// Start-up for real: the program's builder, setup hook, handshake and agent
// link over the Qt desktop layer (offscreen platform), against a fake agent
// on a Unix socket. The event loop runs on the main thread; the tests run on
// a driver thread and reach the application through its handle, as the agent
// link's threads do.
//
// The page's script is switched off, so "frontend-ready" comes only when a
// test sends it, and native listeners stand in for the page's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context.hpp"
#include "connection/agent.hpp"
#include "fake_agent.hpp"
#include "lib/agent_link.hpp"
#include "lib/builder.hpp"
#include "lib/handshake.hpp"
#include "lib/latest_events.hpp"
#include "log/capture.hpp"

namespace {

using namespace std::chrono_literals;
using trelvo::desktop::AppHandle;
using trelvo::log::Level;

std::optional<AppHandle> g_app;
trelvo::log::Capture* g_capture = nullptr;

// Runs `f` on the main thread and waits for it: everything posted to the
// event loop before has been handled when this returns.
void on_main(std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::BlockingQueuedConnection); }

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    return trelvo::testing::FakeAgent::wait_until(condition, limit);
}

long count(Level level, const std::string& target, const std::string& message) {
    auto records = g_capture->records();
    return std::count_if(records.begin(), records.end(), [&](const auto& r) {
        return r.level == level && r.target == target && r.message == message;
    });
}

QWidget* main_widget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QWebEngineView*>(w) != nullptr) return w;
    return nullptr;
}

// Counts the events a page listener would get. The listeners outlive the
// counter (the application keeps them), so they hold the counts, not it.
class EventCounter {
public:
    explicit EventCounter(std::vector<std::string> names) {
        for (auto& name : names) {
            g_app->listen(name, [state = state_, name](const trelvo::desktop::Event& e) {
                std::lock_guard lock(state->mutex);
                ++state->counts[name];
                state->last[name] = e.payload;
            });
        }
    }
    int count(const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto it = state_->counts.find(name);
        return it == state_->counts.end() ? 0 : it->second;
    }
    std::string last(const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto it = state_->last.find(name);
        return it == state_->last.end() ? "" : it->second;
    }

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, int> counts;
        std::map<std::string, std::string> last;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The order matters: the first test sees the application as start-up left it.
TEST(Startup, MainIsAHiddenToolWindowWithItsDesktopBehaviour) {
    auto main = g_app->get_window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->is_visible(), trelvo::Result<bool>(false));
    auto bits = main->collection_behavior();
    ASSERT_TRUE(bits);
    EXPECT_EQ(*bits & 0x112u, 0x112u);
    bool tool = false;
    on_main([&] {
        QWidget* w = main_widget();
        tool = w != nullptr && (w->windowFlags() & Qt::Tool) == Qt::Tool;
    });
    EXPECT_TRUE(tool) << "no taskbar entry";
    EXPECT_EQ(count(Level::Info, "trelvo_lib", "App is ready. Waiting for frontend..."), 1);
}

TEST(Startup, AgentDataReachesThePageOnlyAfterFrontendReadyAndForwardingStartsOnce) {
    EventCounter events({"notification", "set-branding-message", "health"});

    // The link is up and a batch is waiting, but nothing goes to the page.
    ASSERT_TRUE(eventually([] { return trelvo::connection::client().pending_notification_batches() >= 1; }));
    ASSERT_TRUE(g_app->emit("frontend-ready-not", "null"));
    on_main([] {});
    EXPECT_EQ(events.count("notification"), 0);
    EXPECT_EQ(events.count("set-branding-message"), 0);
    EXPECT_EQ(events.count("health"), 0);

    // The page sends it twice, as after a reload.
    ASSERT_TRUE(g_app->emit("frontend-ready", R"({"reload":true})"));
    ASSERT_TRUE(g_app->emit("frontend-ready", "null"));
    on_main([] {});
    EXPECT_TRUE(eventually([&] { return events.count("notification") >= 1; }));
    EXPECT_TRUE(eventually([&] { return events.count("set-branding-message") >= 1; }));
    EXPECT_TRUE(eventually([&] { return events.count("health") >= 1; }));
    EXPECT_NE(events.last("notification").find("\"restart-1\""), std::string::npos) << events.last("notification");
    EXPECT_EQ(events.last("set-branding-message"), R"("Managed by the test")");

    EXPECT_EQ(count(Level::Info, "trelvo_lib", "Frontend ready, starting all forwarding"), 1);
    for (const char* op : {"Forwarding notifications", "Forwarding commands", "Forwarding health"})
        EXPECT_EQ(count(Level::Debug, "trelvo_lib::connection::agent", op), 1) << op;
}

// A page loaded anew (its renderer ended) says "frontend-ready" again: it is
// sent the latest batch and branding text the link already forwarded, and
// the link is not started a second time.
TEST(Startup, APageLoadedAnewIsSentTheLatestStateWithoutASecondForwarding) {
    EventCounter events({"notification", "set-branding-message"});
    ASSERT_TRUE(g_app->emit("frontend-ready", "null"));
    EXPECT_TRUE(eventually([&] { return events.count("notification") == 1; }));
    EXPECT_TRUE(eventually([&] { return events.count("set-branding-message") == 1; }));
    EXPECT_NE(events.last("notification").find("\"restart-1\""), std::string::npos) << events.last("notification");
    EXPECT_EQ(events.last("set-branding-message"), R"("Managed by the test")");

    EXPECT_EQ(count(Level::Info, "trelvo_lib", "Frontend ready, starting all forwarding"), 1);
    for (const char* op : {"Forwarding notifications", "Forwarding commands", "Forwarding health"})
        EXPECT_EQ(count(Level::Debug, "trelvo_lib::connection::agent", op), 1) << op;
}

TEST(Startup, FocusLossHidesMain) {
    auto main = g_app->get_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->set_focus());
    ASSERT_TRUE(eventually([&] { return main->is_focused() == trelvo::Result<bool>(true); }));
    on_main([] {});
    EXPECT_EQ(main->is_visible(), trelvo::Result<bool>(true)) << "gaining the focus hides nothing";

    QWidget* other = nullptr;
    on_main([&] {
        other = new QWidget();
        other->resize(100, 100);
        other->show();
        other->activateWindow();
    });
    EXPECT_TRUE(eventually([&] { return main->is_visible() == trelvo::Result<bool>(false); }));
    on_main([&] { delete other; });
}

agent::v1::WatchNotificationsResponse restart_batch() {
    agent::v1::WatchNotificationsResponse batch;
    auto* n = batch.add_notifications();
    n->set_id("restart-1");
    n->set_type(agent::v1::NOTIFICATION_TYPE_REBOOT);
    n->set_status(agent::v1::NOTIFICATION_STATUS_PENDING);
    auto* p = n->add_packages();
    p->set_name("Endpoint Agent");
    p->set_version("2.6.5");
    p->set_is_first_party(true);
    return batch;
}

agent::v1::WatchCommandsResponse branding() {
    agent::v1::WatchCommandsResponse command;
    command.mutable_command()->mutable_set_branding_message()->set_branding_message("Managed by the test");
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("BV_DEMO_MODE_ENABLED");

    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("trelvo-startup-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);  // no focus-mode file here: focus mode is off
    const std::string socket = (home / "agent.sock").string();
    ::setenv("TRELVO_SOCKET", socket.c_str(), 1);

    static trelvo::log::Capture capture;
    static trelvo::testing::FakeAgent agent(socket);
    g_capture = &capture;
    agent.set_initial_notifications({restart_batch()});
    agent.set_initial_commands({branding()});
    if (auto started = agent.start(); !started) {
        std::fprintf(stderr, "cannot start the fake agent: %s\n", started.error().debug().c_str());
        return 1;
    }

    // As the program does: the link connects before the window exists.
    auto keep_alive = trelvo::lib::start_keep_alive(nullptr);

    auto context = trelvo::config::build_app_context();
    for (auto& window : context.config.windows) window.javascript_disabled = true;
    auto app = trelvo::lib::make_builder(trelvo::lib::agent_commands()).build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "cannot build the application: %s\n", app.error().debug().c_str());
        return 1;
    }
    g_app = app->handle();

    app->run([home, forwarding = trelvo::lib::agent_forwarding()](const AppHandle& handle, trelvo::desktop::RunEvent event) {
        trelvo::lib::on_run_event(handle, event, forwarding, trelvo::lib::latest_events());
        if (event != trelvo::desktop::RunEvent::Ready) return;
        std::thread([home] {
            int status = RUN_ALL_TESTS();
            std::fflush(stdout);
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
            // The link's threads never end; the process ends here.
            std::_Exit(status);
        }).detach();
    });
}
