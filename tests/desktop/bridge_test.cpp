// The bridge for real: the Qt application with a page of our own, served
// from an embedded table, driven through the same bridge module the real
// page imports. Runs on the offscreen platform (no display needed).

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

TEST_F(Bridge, SetupHookRanWithMainCreatedAndHidden) {
    EXPECT_TRUE(setup_seen.ran);
    EXPECT_TRUE(setup_seen.main_existed);
    EXPECT_FALSE(setup_seen.main_visible);
    EXPECT_EQ(qt::testing::page_url(main_window()), "app://localhost/index.html");
}

struct CallCase {
    const char* name;
    std::string work;
    bool ok;
    std::string value;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class BridgeCalls : public Bridge, public ::testing::WithParamInterface<CallCase> {};

TEST_P(BridgeCalls, AnswerReachesThePage) {
    const auto& c = GetParam();
    Report r = run(c.name, c.work);
    EXPECT_EQ(r.ok, c.ok) << r.value;
    EXPECT_EQ(r.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BridgeCalls,
    ::testing::Values(
        CallCase{"json_result_keeps_key_order",
                 "bridge.invoke('echo_json', {zeta: 1, alpha: {b: [1, 'x'], a: null}})", true,
                 R"({"zeta":1,"alpha":{"b":[1,"x"],"a":null}})"},
        CallCase{"rejection_text", "bridge.invoke('fail_please')", false, "it failed: on purpose"},
        CallCase{"answer_from_another_thread", "bridge.invoke('answer_later')", true, "\"late\""},
        CallCase{"unknown_command_not_found", "bridge.invoke('no_such_command')", false,
                 "command no_such_command not found"},
        CallCase{"own_command_sees_its_caller", "bridge.invoke('who_am_i')", true,
                 R"({"label":"main","origin":"app://localhost","local":true})"},
        CallCase{"refused_by_acl", "bridge.invoke('plugin:window|close', {label: 'main'})", false,
                 "Command plugin:window|close not allowed by ACL"},
        CallCase{"shell_execute_refused", "bridge.invoke('plugin:shell|execute', {program: 'sh'})", false,
                 "Command plugin:shell|execute not allowed by ACL"},
        CallCase{"allowed_but_not_implemented", "bridge.invoke('plugin:menu|new', {})", false,
                 "this command is not implemented by this application"},
        CallCase{"app_version", "bridge.invoke('plugin:app|version')", true, "\"2.6.5\""},
        CallCase{"window_title", "bridge.invoke('plugin:window|title', {label: 'main'})", true, "\"trelvo\""},
        CallCase{"window_starts_hidden", "bridge.getCurrentWindow().isVisible()", true, "false"},
        CallCase{"window_is_not_resizable", "bridge.invoke('plugin:window|is_resizable', {})", true, "false"},
        CallCase{"window_is_not_decorated", "bridge.invoke('plugin:window|is_decorated', {})", true, "false"},
        CallCase{"read_file_in_scope",
                 "bridge.readFile(" + nlohmann::json(
                     (fs::read_symlink("/proc/self/exe").parent_path() / "icons/fixture.txt").string()).dump() +
                     ").then(b => Array.from(b))",
                 true, "[104,105]"},
        CallCase{"read_file_outside_scope", "bridge.readFile('/etc/hostname')", false,
                 "forbidden path: /etc/hostname"},
        CallCase{"image_from_png_bytes",
                 "bridge.Image.fromBytes(Uint8Array.from(atob(" + kPng1x1 +
                     "), c => c.charCodeAt(0))).then(i => i.size())",
                 true, R"({"width":1,"height":1})"},
        CallCase{"image_from_garbage", "bridge.Image.fromBytes([1, 2, 3])", false, "the bytes are not a PNG image"},
        // Other formats' readers may fetch what the image names (an SVG's <image>).
        CallCase{"image_from_svg_refused",
                 "bridge.Image.fromBytes(new TextEncoder().encode('<svg xmlns=\"http://www.w3.org/2000/svg\" "
                 "width=\"1\" height=\"1\"><rect width=\"1\" height=\"1\"/></svg>'))",
                 false, "the bytes are not a PNG image"},
        CallCase{"image_from_truncated_png",
                 "bridge.Image.fromBytes(Uint8Array.from(atob(" + kPng1x1 + "), c => c.charCodeAt(0)).slice(0, 40))",
                 false, "the bytes are not a PNG image this application can decode"},
        CallCase{"deeply_nested_arguments_refused",
                 "bridge.invoke('plugin:event|emit', {event: 'deep', payload: JSON.parse('['.repeat(300) + ']'.repeat(300))})",
                 false, "invalid args for command plugin:event|emit: nested deeper than 256 levels"},
        CallCase{"open_file_url_refused", "bridge.openUrl('file:///etc/passwd')", false,
                 "not allowed to open: file:///etc/passwd"},
        CallCase{"open_script_url_refused", "bridge.openUrl('javascript:alert(1)')", false,
                 "not allowed to open: javascript:alert(1)"},
        CallCase{"asset_served_with_type", "window.fetchAsset('/index.html').then(r => [r.status, r.type])", true,
                 R"([200,"text/html"])"},
        CallCase{"missing_asset_not_found", "window.fetchAsset('/missing.png')", false, "Error: network error"},
        CallCase{"new_window_refused", "Promise.resolve(window.open('app://localhost/index.html') === null)", true,
                 "true"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, NativeEventReachesPageListenerWithItsPayload) {
    Report listening = run("listening", R"(bridge.listen('native-ping', e => window.report('ping', Promise.resolve(e))))");
    ASSERT_TRUE(listening.ok) << listening.value;
    reports().erase("ping");

    // Emitted from another thread, as the agent link does.
    Result<void> emitted;
    std::thread([&] { emitted = handle().emit("native-ping", R"({"z":1,"a":[true,null]})"); }).join();
    ASSERT_TRUE(emitted.has_value()) << emitted.error().debug();
    ASSERT_TRUE(process_events_until([] { return reports().contains("ping"); }, kLimit));

    auto record = nlohmann::ordered_json::parse(reports()["ping"].value);
    EXPECT_EQ(record["event"], "native-ping");
    EXPECT_TRUE(record["id"].is_number_integer());
    EXPECT_EQ(record["payload"].dump(), R"({"z":1,"a":[true,null]})");
}

TEST_F(Bridge, PageEventReachesOneShotNativeListenerOnce) {
    std::vector<std::string> heard;
    int forever = 0;
    auto once = handle().listen_once("page-hello", [&](const Event& e) { heard.push_back(e.payload); });
    auto always = handle().listen("page-hello", [&](const Event&) { ++forever; });

    Report r = run("emitted", "bridge.emit('page-hello', {b: 2, a: 1}).then(() => bridge.emit('page-hello'))");
    ASSERT_TRUE(r.ok) << r.value;
    // Emits are delivered before the page's call is answered.
    EXPECT_EQ(heard, std::vector<std::string>{R"({"b":2,"a":1})"});
    EXPECT_EQ(forever, 2);
    handle().unlisten(once);
    handle().unlisten(always);
}

TEST_F(Bridge, PageCannotRemoveANativeListener) {
    int heard = 0;
    auto id = handle().listen("native-only", [&](const Event&) { ++heard; });
    Report r = run("unlisten_native", "bridge.invoke('plugin:event|unlisten', {event: 'native-only', eventId: " +
                                          std::to_string(id) + "})");
    ASSERT_TRUE(r.ok) << r.value;
    ASSERT_TRUE(handle().emit("native-only", "null").has_value());
    EXPECT_TRUE(process_events_until([&] { return heard == 1; }, kLimit));
    handle().unlisten(id);
}

TEST_F(Bridge, EmitRefusesPayloadThatIsNotJson) {
    EXPECT_FALSE(handle().emit("native-ping", "{not json").has_value());
    EXPECT_FALSE(handle().emit("bad name!", "1").has_value());
}

TEST_F(Bridge, TrayCreatedByPageIsFoundNativelyAndPressesReachItsHandler) {
    Report created = run("tray_created", R"((window.trayEvents = [], bridge.TrayIcon.new({id: 'tray', action: e => {
        window.trayEvents.push(e);
        if (window.trayEvents.length === 2) window.report('pressed', Promise.resolve(window.trayEvents));
    }}).then(t => t.id)))");
    ASSERT_TRUE(created.ok) << created.value;
    EXPECT_EQ(created.value, "\"tray\"");

    auto tray = handle().get_tray_by_id("tray");
    ASSERT_TRUE(tray.has_value());
    EXPECT_FALSE(handle().get_tray_by_id("other").has_value());
    EXPECT_TRUE(tray->rect().has_value());

    Report again = run("tray_again", "bridge.TrayIcon.new({id: 'tray'})");
    EXPECT_FALSE(again.ok);
    Report found = run("tray_found", "bridge.TrayIcon.getById('tray').then(t => t && t.id)");
    EXPECT_EQ(found.value, "\"tray\"");

    reports().erase("pressed");
    qt::testing::press_tray(*tray, "left");
    ASSERT_TRUE(process_events_until([] { return reports().contains("pressed"); }, kLimit));
    auto events = nlohmann::ordered_json::parse(reports()["pressed"].value);
    ASSERT_EQ(events.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i]["type"], "Click");
        EXPECT_EQ(events[i]["id"], "tray");
        EXPECT_EQ(events[i]["button"], "Left");
        EXPECT_TRUE(events[i]["position"].contains("x"));
        EXPECT_TRUE(events[i]["rect"]["size"].contains("width"));
    }
    EXPECT_EQ(events[0]["buttonState"], "Down");
    EXPECT_EQ(events[1]["buttonState"], "Up");

    EXPECT_TRUE(run("tray_removed", "bridge.TrayIcon.removeById('tray')").ok);
    EXPECT_FALSE(handle().get_tray_by_id("tray").has_value());
}

TEST_F(Bridge, NavigationAwayIsRefusedAndThePageStays) {
    int before = qt::testing::refused_navigations(main_window());
    qt::testing::run_script(main_window(), "location.href = 'https://example.com/'");
    ASSERT_TRUE(process_events_until(
        [&] { return qt::testing::refused_navigations(main_window()) > before; }, kLimit));
    Report still = run("still_here", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(still.ok);
    EXPECT_EQ(still.value, "\"trelvo\"");
    EXPECT_EQ(qt::testing::page_url(main_window()), "app://localhost/index.html");
}

// A refused navigation and a change of the address inside the document keep
// the document, so its listeners must keep hearing events.
TEST_F(Bridge, PageListenersOutliveNavigationsThatKeepTheDocument) {
    Report listening =
        run("kept_listening", R"(bridge.listen('still-there', e => window.report('kept', Promise.resolve(e.payload))))");
    ASSERT_TRUE(listening.ok) << listening.value;

    int before = qt::testing::refused_navigations(main_window());
    qt::testing::run_script(main_window(), "location.href = 'https://example.com/'");
    ASSERT_TRUE(process_events_until(
        [&] { return qt::testing::refused_navigations(main_window()) > before; }, kLimit));
    Report moved = run("hash_moved", R"((location.hash = '#elsewhere', new Promise(r => setTimeout(r, 50)))
        .then(() => history.replaceState(null, '', '/index.html')))");
    ASSERT_TRUE(moved.ok) << moved.value;

    reports().erase("kept");
    ASSERT_TRUE(handle().emit("still-there", "7").has_value());
    ASSERT_TRUE(process_events_until([] { return reports().contains("kept"); }, 10s));
    EXPECT_EQ(reports()["kept"].value, "7");
}

// A reload makes a new document whose callback ids start again; what the old
// document listened to must not reach the new one's callbacks.
TEST_F(Bridge, ReloadForgetsTheOldDocumentsListeners) {
    ASSERT_TRUE(run("old_listening", "bridge.listen('before-reload', () => {})").ok);
    reports().erase("loaded");
    qt::testing::run_script(main_window(), "location.reload()");
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit));

    Report listening = run(
        "new_listening", R"(bridge.listen('after-reload', e => window.report('heard ' + e.event, Promise.resolve())))");
    ASSERT_TRUE(listening.ok) << listening.value;
    ASSERT_TRUE(handle().emit("before-reload", "null").has_value());
    ASSERT_TRUE(handle().emit("after-reload", "null").has_value());
    // Answers keep their order, so the stale one would have arrived first.
    ASSERT_TRUE(process_events_until([] { return reports().contains("heard after-reload"); }, kLimit));
    EXPECT_FALSE(reports().contains("heard before-reload"));
}

// A page that does not wait for its answers cannot make the native side keep
// more than a bounded number of its calls: the rest are refused at once, and
// once the waiting ones are answered the page is served as before.
TEST_F(Bridge, CallsWaitingForTheirAnswerAreBounded) {
    constexpr int kBound = 128;
    constexpr int kMore = 5;
    qt::testing::run_script(main_window(), "window.heldResults = []; for (let i = 0; i < " +
                                               std::to_string(kBound + kMore) +
                                               "; i++) bridge.invoke('hold').then(() => 'answered', String)"
                                               ".then(r => { window.heldResults[i] = r })");
    const auto settled = [](int n) {
        auto count = qt::testing::evaluate(main_window(), "String(window.heldResults.filter(r => r).length)", kLimit);
        return count && *count == std::to_string(n);
    };
    ASSERT_TRUE(process_events_until([&] { return held().size() == kBound && settled(kMore); }, kLimit))
        << held().size() << " calls held";
    for (auto& answer : held()) answer.resolve("null");
    held().clear();
    ASSERT_TRUE(process_events_until([&] { return settled(kBound + kMore); }, kLimit));

    auto results = qt::testing::evaluate(main_window(), "JSON.stringify(window.heldResults)", kLimit);
    ASSERT_TRUE(results);
    auto seen = nlohmann::json::parse(*results);
    for (int i = 0; i < kBound; ++i) EXPECT_EQ(seen[i], "answered") << i;
    for (int i = kBound; i < kBound + kMore; ++i) {
        EXPECT_EQ(seen[i], "too many calls are waiting for an answer: 128 already; try again later") << i;
    }
    Report after = run("after_held", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(after.ok) << after.value;
}

// The page's side of the channel sends at most a bound of calls the main
// thread has not taken yet and holds the rest back, in order: a page that
// fires thousands at once still gets every answer, each to its own call.
TEST_F(Bridge, AFloodOfCallsIsHeldBackInThePageAndAllAnswered) {
    Report r = run("flood_answered", R"(Promise.all(Array.from({length: 3000}, (_, i) =>
        bridge.invoke('echo_json', {i}).then(a => a.i === i))).then(all => all.filter(Boolean).length))");
    EXPECT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, "3000");
}

// A call longer than any call may be never leaves the page, and the page's
// scripts cannot reach the web channel, which lives in the bridge's own
// script world: neither through window.qt, nor by posting past the page's
// door straight to that world.
TEST_F(Bridge, AMessageLongerThanAnyCallIsRefusedInThePage) {
    Report r = run("too_long", "bridge.invoke('echo_json', {pad: 'x'.repeat(9 << 20)})");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value.rfind("the call is too large: ", 0), 0u) << r.value;
    Report reach = run("no_channel", R"(Promise.resolve([typeof window.qt, typeof window.QWebChannel,
        Object.isFrozen(window.__TRELVO__)]))");
    EXPECT_EQ(reach.value, R"(["undefined","undefined",true])");
    Report direct = run("too_long_posted", R"(new Promise((resolve) => {
        addEventListener('message', (e) => {
          const d = e.data
          if (d && d.kind === 'message' && d.json.includes('"id":-7,')) resolve(JSON.parse(d.json).error)
        })
        postMessage({ __trelvo_bridge: 'page', kind: 'call', id: -7, name: 'echo_json', args: 'x'.repeat(9 << 20) }, '*')
    }))");
    EXPECT_EQ(direct.value, R"("the call is too large: 9437193 characters, at most 8519680")");
    Report after = run("after_too_long", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(after.ok) << after.value;
}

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

// The window manager's close button or Alt+F4: reported, the window hides,
// and the page (its listeners, its bridge) lives on.
TEST_F(Bridge, CloseRequestHidesTheWindowAndKeepsThePage) {
    auto seen = std::make_shared<std::vector<WindowEventKind>>();
    main_window().on_window_event([seen](const WindowEvent& e) { seen->push_back(e.kind); });
    ASSERT_TRUE(main_window().show().has_value());
    ASSERT_TRUE(process_events_until([] { return main_window().is_visible().value_or(false); }, kLimit));

    qt::testing::request_close(main_window());
    EXPECT_TRUE(process_events_until([] { return !main_window().is_visible().value_or(true); }, kLimit));
    EXPECT_NE(std::ranges::find(*seen, WindowEventKind::CloseRequested), seen->end());

    Report still = run("alive_after_close", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(still.ok) << still.value;
    EXPECT_EQ(still.value, "\"trelvo\"");
}

struct WindowCase {
    const char* name;
    std::function<Result<void>(const Window&)> change;
    std::function<std::string(const Window&)> observe;
    std::string expected;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowChanges : public Bridge, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowChanges, AreSeenByTheQueries) {
    const auto& c = GetParam();
    auto w = main_window();
    ASSERT_TRUE(c.change(w).has_value());
    EXPECT_EQ(c.observe(w), c.expected);
    ASSERT_TRUE(w.hide().has_value());
}

template <class T>
std::string text_of(const Result<T>& r) {
    if (!r) return "error: " + r.error().message;
    if constexpr (std::is_same_v<T, bool>) return *r ? "true" : "false";
    else if constexpr (std::is_same_v<T, PhysicalSize<uint32_t>>) return std::to_string(r->width) + "x" + std::to_string(r->height);
    else return std::to_string(r->x) + "," + std::to_string(r->y);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowChanges,
    ::testing::Values(
        WindowCase{"size_is_logical", [](const Window& w) { return w.set_size({340, 512}); },
                   [](const Window& w) { return text_of(w.outer_size()); }, "340x512"},
        WindowCase{"position_is_physical", [](const Window& w) { return w.set_position({120, 48}); },
                   [](const Window& w) { return text_of(w.outer_position()); }, "120,48"},
        WindowCase{"shown", [](const Window& w) { return w.show(); },
                   [](const Window& w) { return text_of(w.is_visible()); }, "true"},
        WindowCase{"hidden", [](const Window& w) { return w.hide(); },
                   [](const Window& w) { return text_of(w.is_visible()); }, "false"},
        WindowCase{"size_holds_after_show_and_hide_in_one_turn",
                   [](const Window& w) -> Result<void> {
                       // A late geometry event from the show must not undo the new size.
                       if (auto r = w.show(); !r) return r;
                       if (auto r = w.hide(); !r) return r;
                       if (auto r = w.set_size({330, 420}); !r) return r;
                       qt::testing::flush_events();
                       if (auto r = w.set_size({330, 420}); !r) return r;
                       qt::testing::flush_events();
                       return w.show();
                   },
                   [](const Window& w) { return text_of(w.outer_size()); }, "330x420"},
        WindowCase{"collection_bits_kept",
                   [](const Window& w) { return w.set_collection_behavior(0x112 | 0x80); },
                   [](const Window& w) {
                       auto bits = w.collection_behavior();
                       return bits ? std::to_string(*bits) : "error";
                   },
                   std::to_string(0x192)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bridge, ScreensAndCursorAnswer) {
    auto primary = handle().primary_monitor();
    ASSERT_TRUE(primary.has_value());
    ASSERT_TRUE(primary->has_value());
    EXPECT_GT((*primary)->scale_factor, 0.0);
    auto inside = handle().monitor_from_point((*primary)->position.x + 1.0, (*primary)->position.y + 1.0);
    ASSERT_TRUE(inside.has_value());
    EXPECT_TRUE(inside->has_value());
    auto outside = handle().monitor_from_point(-1e7, -1e7);
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->has_value());
    EXPECT_TRUE(handle().cursor_position().has_value());
}

TEST_F(Bridge, ReadyComesOnceTheLoopRuns) {
    auto backend = std::dynamic_pointer_cast<AppBackend>(handle().runtime());
    ASSERT_TRUE(backend);
    std::vector<RunEvent> events;
    int status = backend->run([&](const AppHandle& h, RunEvent e) {
        events.push_back(e);
        if (e == RunEvent::Ready) {
            EXPECT_TRUE(h.get_window("main").has_value());
            QCoreApplication::exit(7);
        }
    });
    EXPECT_EQ(status, 7);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), RunEvent::Ready);
}

}  // namespace
}  // namespace trelvo::desktop
