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

// setup_seen was filled by the setup hook when SetUpTestSuite built the application, before any
// test ran; the URL check shows the application's own page is loaded.
TEST_F(Bridge, SetupHookRanWithMainCreatedAndHidden) {
    EXPECT_TRUE(setup_seen.ran);
    EXPECT_TRUE(setup_seen.main_existed);
    EXPECT_FALSE(setup_seen.main_visible);
    EXPECT_EQ(qt::testing::page_url(main_window()), "app://localhost/index.html");
}

// name is the report name and, through the generator below, the test's name, so it must be
// letters, digits and underscores; value is JSON text for an answered call and the message text
// for a refused one.
struct CallCase {
    const char* name;
    std::string work;
    bool ok;
    std::string value;
};

// gtest prints a parameter on failure; this makes it print just the case name instead of the
// struct's bytes.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Derives from Bridge, so this suite shares the one application; its SetUpTestSuite returns at
// once.
class BridgeCalls : public Bridge, public ::testing::WithParamInterface<CallCase> {};

// The cases run one after another in the same page; a timeout shows as ok false with the no-report
// text, which fails both checks.
TEST_P(BridgeCalls, AnswerReachesThePage) {
    const auto& c = GetParam();
    Report r = run(c.name, c.work);
    EXPECT_EQ(r.ok, c.ok) << r.value;
    EXPECT_EQ(r.value, c.value);
}

// echo_json returns zeta before alpha, as sent. read_file_in_scope expects [104,105], the "hi" the
// fixture wrote. The nested case builds 300 levels, over the 256 allowed. The truncated PNG keeps
// its first 40 bytes, so it fails to decode and gets a different message from bytes that are not a
// PNG.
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

// The page's listener reports the whole event it receives, so the event name, its id and the
// payload can all be checked.
TEST_F(Bridge, NativeEventReachesPageListenerWithItsPayload) {
    Report listening = run("listening", R"(bridge.listen('native-ping', e => window.report('ping', Promise.resolve(e))))");
    ASSERT_TRUE(listening.ok) << listening.value;
    // Cleared after the listen call, so only the native emit can fill it.
    reports().erase("ping");

    // Emitted from another thread, as the agent link does.
    Result<void> emitted;
    // Joined at once, so emitted is set before it is checked; delivery to the page still needs the
    // main loop, hence the wait below.
    std::thread([&] { emitted = handle().emit("native-ping", R"({"z":1,"a":[true,null]})"); }).join();
    ASSERT_TRUE(emitted.has_value()) << emitted.error().debug();
    ASSERT_TRUE(process_events_until([] { return reports().contains("ping"); }, kLimit));

    // ordered_json keeps the payload's key order, so the dump shows z before a, exactly as
    // emitted.
    auto record = nlohmann::ordered_json::parse(reports()["ping"].value);
    EXPECT_EQ(record["event"], "native-ping");
    EXPECT_TRUE(record["id"].is_number_integer());
    EXPECT_EQ(record["payload"].dump(), R"({"z":1,"a":[true,null]})");
}

// The page emits twice: the one-shot listener hears only the first, the lasting one hears both;
// the second emit has no payload argument.
TEST_F(Bridge, PageEventReachesOneShotNativeListenerOnce) {
    std::vector<std::string> heard;
    int forever = 0;
    // Both listeners capture locals by reference, so the test removes them before those locals go
    // out of scope.
    auto once = handle().listen_once("page-hello", [&](const Event& e) { heard.push_back(e.payload); });
    auto always = handle().listen("page-hello", [&](const Event&) { ++forever; });

    Report r = run("emitted", "bridge.emit('page-hello', {b: 2, a: 1}).then(() => bridge.emit('page-hello'))");
    ASSERT_TRUE(r.ok) << r.value;
    // Emits are delivered before the page's call is answered.
    EXPECT_EQ(heard, std::vector<std::string>{R"({"b":2,"a":1})"});
    EXPECT_EQ(forever, 2);
    // once has already fired; unlisten is called on it anyway.
    handle().unlisten(once);
    handle().unlisten(always);
}

// The page names the native listener's id and its call is answered ok, yet the listener still
// hears the next emit, so heard reaches 1.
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

// The first payload is not JSON; the second event name holds a space and '!'; each emit returns an
// error.
TEST_F(Bridge, EmitRefusesPayloadThatIsNotJson) {
    EXPECT_FALSE(handle().emit("native-ping", "{not json").has_value());
    EXPECT_FALSE(handle().emit("bad name!", "1").has_value());
}

// The action collects each event and reports on the second, since one left press gives a Down
// click and an Up click.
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
    // The icon has a place on the offscreen platform, so rect() answers.
    EXPECT_TRUE(tray->rect().has_value());

    // A second icon with an id already in use is refused.
    Report again = run("tray_again", "bridge.TrayIcon.new({id: 'tray'})");
    EXPECT_FALSE(again.ok);
    // t && t.id gives null if nothing is found, so the value check tells a miss from a hit.
    Report found = run("tray_found", "bridge.TrayIcon.getById('tray').then(t => t && t.id)");
    EXPECT_EQ(found.value, "\"tray\"");

    reports().erase("pressed");
    // Cleared just above, so a report from an earlier press cannot satisfy this wait.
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
    // Down comes first, then Up.
    EXPECT_EQ(events[0]["buttonState"], "Down");
    EXPECT_EQ(events[1]["buttonState"], "Up");

    // Once the page removes the icon, the native lookup no longer finds it, so later tests can
    // reuse the id.
    EXPECT_TRUE(run("tray_removed", "bridge.TrayIcon.removeById('tray')").ok);
    EXPECT_FALSE(handle().get_tray_by_id("tray").has_value());
}

// The refused-navigation counter rising shows the navigation was tried and stopped; a bridge that
// still answers and an unchanged URL show the document stayed.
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
    // The listener reports the event's payload text under "kept".
    Report listening =
        run("kept_listening", R"(bridge.listen('still-there', e => window.report('kept', Promise.resolve(e.payload))))");
    ASSERT_TRUE(listening.ok) << listening.value;

    int before = qt::testing::refused_navigations(main_window());
    qt::testing::run_script(main_window(), "location.href = 'https://example.com/'");
    ASSERT_TRUE(process_events_until(
        [&] { return qt::testing::refused_navigations(main_window()) > before; }, kLimit));
    // The hash change keeps the document; the 50 ms pause lets it take effect, and replaceState
    // puts the address back to /index.html so later tests see the same URL.
    Report moved = run("hash_moved", R"((location.hash = '#elsewhere', new Promise(r => setTimeout(r, 50)))
        .then(() => history.replaceState(null, '', '/index.html')))");
    ASSERT_TRUE(moved.ok) << moved.value;

    reports().erase("kept");
    ASSERT_TRUE(handle().emit("still-there", "7").has_value());
    // Had the listener been dropped, nothing would report and this would fail after 10 s.
    ASSERT_TRUE(process_events_until([] { return reports().contains("kept"); }, 10s));
    EXPECT_EQ(reports()["kept"].value, "7");
}

// A reload makes a new document whose callback ids start again; what the old
// document listened to must not reach the new one's callbacks.
TEST_F(Bridge, ReloadForgetsTheOldDocumentsListeners) {
    // The old document listens before the reload; its callback ids could match ids the new
    // document hands out.
    ASSERT_TRUE(run("old_listening", "bridge.listen('before-reload', () => {})").ok);
    reports().erase("loaded");
    qt::testing::run_script(main_window(), "location.reload()");
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit));

    Report listening = run(
        "new_listening", R"(bridge.listen('after-reload', e => window.report('heard ' + e.event, Promise.resolve())))");
    ASSERT_TRUE(listening.ok) << listening.value;
    // before-reload is emitted first; only the new document's listener should report.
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
    // 128 is the bound named in the refusal message below; the 5 calls beyond it are expected to
    // be refused.
    constexpr int kBound = 128;
    constexpr int kMore = 5;
    // Fires 133 calls without waiting; each result lands at its own index: "answered" on success,
    // or the refusal turned into text by String.
    qt::testing::run_script(main_window(), "window.heldResults = []; for (let i = 0; i < " +
                                               std::to_string(kBound + kMore) +
                                               "; i++) bridge.invoke('hold').then(() => 'answered', String)"
                                               ".then(r => { window.heldResults[i] = r })");
    // Counts the filled slots of heldResults in the page; an evaluation that fails counts as not
    // settled.
    const auto settled = [](int n) {
        auto count = qt::testing::evaluate(main_window(), "String(window.heldResults.filter(r => r).length)", kLimit);
        return count && *count == std::to_string(n);
    };
    // Ready when exactly 128 calls are held natively and the other 5 have already come back
    // refused.
    ASSERT_TRUE(process_events_until([&] { return held().size() == kBound && settled(kMore); }, kLimit))
        << held().size() << " calls held";
    // Resolving the held answers frees their slots; clearing held() leaves it empty for other
    // tests.
    for (auto& answer : held()) answer.resolve("null");
    held().clear();
    ASSERT_TRUE(process_events_until([&] { return settled(kBound + kMore); }, kLimit));

    auto results = qt::testing::evaluate(main_window(), "JSON.stringify(window.heldResults)", kLimit);
    ASSERT_TRUE(results);
    auto seen = nlohmann::json::parse(*results);
    // Indices 0 to 127 are the held calls, now answered; 128 to 132 are the refused ones.
    for (int i = 0; i < kBound; ++i) EXPECT_EQ(seen[i], "answered") << i;
    for (int i = kBound; i < kBound + kMore; ++i) {
        EXPECT_EQ(seen[i], "too many calls are waiting for an answer: 128 already; try again later") << i;
    }
    // An ordinary call works once the waiting ones are answered, so the bound does not stick.
    Report after = run("after_held", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(after.ok) << after.value;
}

// The page's side of the channel sends at most a bound of calls the main
// thread has not taken yet and holds the rest back, in order: a page that
// fires thousands at once still gets every answer, each to its own call.
TEST_F(Bridge, AFloodOfCallsIsHeldBackInThePageAndAllAnswered) {
    // 3000 calls at once, each checking that its echo carries its own i; all 3000 results must be
    // true.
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
    // 9 << 20 is 9437184 characters of padding, well past what a call may hold.
    Report r = run("too_long", "bridge.invoke('echo_json', {pad: 'x'.repeat(9 << 20)})");
    EXPECT_FALSE(r.ok);
    // rfind at position 0 is a prefix check: only the start of the message is fixed.
    EXPECT_EQ(r.value.rfind("the call is too large: ", 0), 0u) << r.value;
    // The page's scripts must see window.qt and QWebChannel as undefined and __TRELVO__ frozen.
    Report reach = run("no_channel", R"(Promise.resolve([typeof window.qt, typeof window.QWebChannel,
        Object.isFrozen(window.__TRELVO__)]))");
    EXPECT_EQ(reach.value, R"(["undefined","undefined",true])");
    // Posts a message shaped like the page's own call, with id -7, straight to the window, and
    // waits for the reply that carries that id; the refusal comes back as its error.
    Report direct = run("too_long_posted", R"(new Promise((resolve) => {
        addEventListener('message', (e) => {
          const d = e.data
          if (d && d.kind === 'message' && d.json.includes('"id":-7,')) resolve(JSON.parse(d.json).error)
        })
        postMessage({ __trelvo_bridge: 'page', kind: 'call', id: -7, name: 'echo_json', args: 'x'.repeat(9 << 20) }, '*')
    }))");
    // The refusal counts the whole message, a few characters more than the 9437184 of padding,
    // against the limit of 8519680.
    EXPECT_EQ(direct.value, R"("the call is too large: 9437193 characters, at most 8519680")");
    // The bridge still answers an ordinary call after both refusals.
    Report after = run("after_too_long", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(after.ok) << after.value;
}

}  // namespace
}  // namespace trelvo::desktop
