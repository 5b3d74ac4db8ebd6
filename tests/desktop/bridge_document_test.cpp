// The bridge for real: what a page load holds (its icons, its images) when
// the document is replaced, reloaded or its renderer killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bridge_fixture.hpp"

namespace trelvo::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace bridge_fixture;
using qt::testing::process_events_until;

// The engine puts about:blank in without asking the page's navigation check;
// the application's page comes back in its place, with working calls.
TEST_F(Bridge, AboutBlankIsReplacedByTheApplicationsPage) {
    int before = qt::testing::refused_navigations(main_window());
    reports().erase("loaded");
    qt::testing::run_script(main_window(), "location.href = 'about:blank'");
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit));
    EXPECT_GT(qt::testing::refused_navigations(main_window()), before);
    EXPECT_EQ(qt::testing::page_url(main_window()), "app://localhost/index.html");
    Report still = run("back_from_blank", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(still.ok) << still.value;
}

// An animation sets the same few frames over and over: each frame must stay
// one icon, or the toolkit caches a scaled copy for every setting.
TEST_F(Bridge, TraySettingTheSameImageAgainShowsTheSameIcon) {
    const std::string png = "Uint8Array.from(atob(" + kPng1x1 + "), c => c.charCodeAt(0))";
    Report made = run("frames", "Promise.all([bridge.Image.fromBytes(" + png + "), bridge.Image.fromBytes(" + png +
                                    ")]).then(async ([a, b]) => (window.frames2 = [a, b], "
                                    "window.frameTray = await bridge.TrayIcon.new({id: 'animated'}), 'ok'))");
    ASSERT_TRUE(made.ok) << made.value;
    auto tray = handle().get_tray_by_id("animated");
    ASSERT_TRUE(tray.has_value());

    std::vector<int64_t> keys;
    for (int turn = 0; turn < 4; ++turn) {
        Report set = run("frame_" + std::to_string(turn),
                         "window.frameTray.setIcon(window.frames2[" + std::to_string(turn % 2) + "])");
        ASSERT_TRUE(set.ok) << set.value;
        keys.push_back(qt::testing::tray_icon_key(*tray));
    }
    EXPECT_NE(keys[0], 0);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(keys[0], keys[2]);
    EXPECT_EQ(keys[1], keys[3]);
}

// Images belong to the document that made them: after a reload nothing could
// close the old ones, so they go with it, and the new document's stay.
TEST_F(Bridge, ReloadFreesTheOldDocumentsImages) {
    const std::string make_image = "bridge.Image.fromBytes(Uint8Array.from(atob(" + kPng1x1 +
                                   "), c => c.charCodeAt(0))).then(i => i.rid)";
    Report old_image = run("old_image", make_image);
    ASSERT_TRUE(old_image.ok) << old_image.value;
    reports().erase("loaded");
    qt::testing::run_script(main_window(), "location.reload()");
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit));

    Report new_image = run("new_image", make_image);
    ASSERT_TRUE(new_image.ok) << new_image.value;
    const auto size_of = [](const std::string& rid) { return "new bridge.Image(" + rid + ").size()"; };
    Report old_size = run("old_size", size_of(old_image.value));
    EXPECT_FALSE(old_size.ok);
    EXPECT_EQ(old_size.value, "image resource " + old_image.value + " not found");
    Report new_size = run("new_size", size_of(new_image.value));
    EXPECT_TRUE(new_size.ok) << new_size.value;
}

// The renderer process killed, as the kernel's out-of-memory killer does:
// the page comes back by itself in a new renderer. The tray icon the old
// document made stays the one icon; its presses reach the old document's
// handler no more, and the new document's once that binds its own.
TEST_F(Bridge, AKilledRendererBringsThePageBackAndItsTrayIconIsBoundAgain) {
    Report created = run("revived_tray", R"(bridge.TrayIcon.new({id: 'revived', action: e => {
        if (e.buttonState === 'Down') window.report('old_press', Promise.resolve(e.id));
    }}).then(t => t.id))");
    ASSERT_TRUE(created.ok) << created.value;
    const int64_t killed = qt::testing::renderer_pid(main_window());
    ASSERT_GT(killed, 0);

    reports().erase("loaded");
    ASSERT_EQ(::kill(static_cast<pid_t>(killed), SIGKILL), 0);
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit))
        << "the page did not come back after its renderer was killed";
    EXPECT_NE(qt::testing::renderer_pid(main_window()), killed);

    auto tray = handle().get_tray_by_id("revived");
    ASSERT_TRUE(tray.has_value());
    Report bound = run("revived_bound", R"(bridge.TrayIcon.getById('revived').then(t => t.setAction(e => {
        if (e.buttonState === 'Down') window.report('new_press', Promise.resolve(e.id));
    })))");
    ASSERT_TRUE(bound.ok) << bound.value;
    qt::testing::press_tray(*tray, "left");
    ASSERT_TRUE(process_events_until([] { return reports().contains("new_press"); }, kLimit));
    EXPECT_EQ(reports()["new_press"].value, "\"revived\"");
    EXPECT_FALSE(reports().contains("old_press"));
    EXPECT_TRUE(run("revived_removed", "bridge.TrayIcon.removeById('revived')").ok);
}

}  // namespace
}  // namespace trelvo::desktop
