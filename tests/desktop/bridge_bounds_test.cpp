// What a page may make the native side hold or do, tried through the real
// bridge as a hostile or faulty page would: no call holds the main thread
// for long, whatever its arguments; the bounds of what crosses the channel
// hold whatever the page's scripts change; every call is answered once,
// a task that throws included; a call never meets a full pool; what waits
// for a worker counts against the bounds; and a refused call leaves nothing
// half made.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "bridge_fixture.hpp"
#include "desktop/page_limits.hpp"

namespace trelvo::desktop {
namespace {

using namespace std::chrono_literals;
using namespace bridge_fixture;
using qt::testing::process_events_until;

// What the issue of a call holds the main thread for at most.
constexpr auto kMainThreadHold = 500ms;

// JS giving an object of `first` and `keys` more short keys.
std::string many_keys(int keys) {
    return "(() => { const o = { first: 'x' }; for (let i = 0; i < " + std::to_string(keys) +
           "; i++) o[i.toString(36)] = 0; return o })()";
}

struct KeysCase {
    const char* name;
    const char* command;
    int keys;
    bool ok;
    std::string answer;  // the value, or the start of the error
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class ManyKeys : public Bridge, public ::testing::WithParamInterface<KeysCase> {};

// The object's tree costs time with every key, so a framework command's
// arguments that are long are parsed on a worker; the program's own
// commands, parsed on the main thread, stop at a few values more than any
// of them takes.
TEST_P(ManyKeys, AreAnsweredOrRefusedWithoutHoldingTheMainThread) {
    const KeysCase& c = GetParam();
    std::chrono::milliseconds held{};
    Report r;
    {
        MainThreadWatch watch;
        r = run(c.name, "bridge.invoke(" + nlohmann::json(c.command).dump() + ", " + many_keys(c.keys) + ")", 120s);
        held = watch.longest();
    }
    EXPECT_EQ(r.ok, c.ok) << r.value;
    EXPECT_EQ(r.value.substr(0, c.answer.size()), c.answer);
    EXPECT_LT(held, kMainThreadHold) << "the main thread was held " << held.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ManyKeys,
    ::testing::Values(
        KeysCase{"own_command_1k_keys", "count_keys", 1000, true, "1001"},
        KeysCase{"own_command_10k_keys", "count_keys", 10000, false,
                 "invalid argument `first` of command `count_keys`: the arguments hold more than 1024 values"},
        KeysCase{"own_command_116k_keys", "count_keys", 116000, false,
                 "invalid argument `first` of command `count_keys`: the arguments hold more than 1024 values"},
        KeysCase{"own_command_232k_keys_over_its_size", "count_keys", 232000, false,
                 "the arguments of count_keys are too large: "},
        KeysCase{"emit_7k_keys_parsed_on_the_main_thread", "plugin:event|emit", 7000, false,
                 "invalid args `event` for command `plugin:event|emit`: missing required key"},
        KeysCase{"emit_116k_keys", "plugin:event|emit", 116000, false,
                 "invalid args `event` for command `plugin:event|emit`: missing required key"},
        KeysCase{"image_232k_keys", "plugin:image|from_bytes", 232000, false,
                 "invalid args `bytes`: missing required key"},
        KeysCase{"image_770k_keys", "plugin:image|from_bytes", 770000, false,
                 "invalid args `bytes`: missing required key"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongCase {
    const char* name;
    std::string text;  // JS giving the long text sent, or to be made into an image's pixels
    bool pixels = false;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongTexts : public Bridge, public ::testing::WithParamInterface<LongCase> {};

// A long call goes over the channel in pieces and a long answer comes back
// in pieces, a piece per turn of the main thread: each arrives whole, its
// characters intact where a piece ends, and the main thread is never held
// for all of it.
TEST_P(LongTexts, CrossTheChannelWholeInPieces) {
    const LongCase& c = GetParam();
    const std::string echo = "(async () => { const s = " + c.text +
                             "; const back = (await bridge.invoke('echo_json', { s })).s; "
                             "return [back === s, back.length] })()";
    const std::string pixels = "(async () => { const s = btoa(" + c.text +
                               "); const rid = await bridge.invoke('plugin:image|new', { rgba: s, width: 1024, "
                               "height: 1024 }); const back = await bridge.invoke('plugin:image|rgba', { rid }); "
                               "await bridge.invoke('plugin:resources|close', { rid }); return [back === s, back.length] })()";
    std::chrono::milliseconds held{};
    Report r;
    {
        MainThreadWatch watch;
        r = run(c.name, c.pixels ? pixels : echo, 120s);
        held = watch.longest();
    }
    ASSERT_TRUE(r.ok) << r.value;
    auto seen = nlohmann::json::parse(r.value);
    EXPECT_EQ(seen[0], true) << "a text of " << seen[1] << " characters came back changed";
    EXPECT_LT(held, kMainThreadHold) << "the main thread was held " << held.count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Channel, LongTexts,
    ::testing::Values(LongCase{"ascii_both_ways", "'a'.repeat(1000000)"},
                      LongCase{"three_byte_characters_both_ways", "'x' + '\\u20ac'.repeat(340000)"},
                      LongCase{"surrogate_pairs_both_ways", "'x' + '\\u{1F600}'.repeat(260000)"},
                      LongCase{"the_pixels_of_the_largest_image", "'\\x07'.repeat(1 << 22)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the page does not wait for, read without the bridge (whose own
// calls may be what is refused).
std::optional<std::string> page_value(const std::string& expression) {
    return qt::testing::evaluate(Bridge::main_window(), "String(" + expression + ")", kLimit);
}

// A task that throws drops the call's answer, which rejects it; the call
// stops counting as waiting, so more such calls than may wait at once leave
// the page's calls served as before.
TEST_F(Bridge, ATaskThatThrowsRejectsItsCall) {
    const int calls = static_cast<int>(kMaxWaitingCalls) + 72;
    Report r = run("thrown", R"((async () => {
        const seen = new Set()
        for (let i = 0; i < )" + std::to_string(calls) + R"(; i++) {
          seen.add(await bridge.invoke('throw_in_task').then(() => 'resolved', String))
        }
        return [...seen]
    })())");
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value, R"(["the command ended without an answer"])");
    Report after = run("after_thrown", "bridge.invoke('plugin:app|name')");
    EXPECT_TRUE(after.ok) << after.value;
}

// With every worker of the task pool held and more calls queued than the
// pool once took, a further call waits its turn and runs once a worker is
// free; only the bound of calls a window may have waiting refuses one.
TEST_F(Bridge, ACallWaitsForAWorkerRatherThanBeingRefused) {
    task_gate().close();
    const int calls = static_cast<int>(kMaxWaitingCalls) + 2;
    qt::testing::run_script(main_window(), "window.waited = []; for (let i = 0; i < " + std::to_string(calls) +
                                               "; i++) bridge.invoke('wait_in_task').then(String, String)"
                                               ".then(r => { window.waited[i] = r })");
    ASSERT_TRUE(process_events_until([] { return page_value("window.waited.filter(r => r).length") == "2"; }, kLimit))
        << page_value("JSON.stringify(window.waited)").value_or("");
    task_gate().open();
    ASSERT_TRUE(process_events_until(
        [&] { return page_value("window.waited.filter(r => r).length") == std::to_string(calls); }, kLimit));

    auto seen = nlohmann::json::parse(*page_value("JSON.stringify(window.waited)"));
    EXPECT_EQ(std::ranges::count(seen, "ran"), static_cast<long>(kMaxWaitingCalls)) << seen.dump();
    EXPECT_EQ(std::ranges::count(seen, "too many calls are waiting for an answer: 128 already; try again later"), 2)
        << seen.dump();
}

// Work waiting for a worker holds what it was given and what it will give:
// file reads queued behind busy workers keep room for the answer they will
// carry, image calls their arguments and the images they will make, against
// the bounds from the moment they are asked for.
TEST_F(Bridge, QueuedImageWorkIsRefusedPastTheByteBounds) {
    // A page load of its own, holding no image yet.
    reports().erase("loaded");
    qt::testing::run_script(main_window(), "location.reload()");
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit));
    auto release = qt::testing::hold_framework_workers(handle());
    const std::string file = nlohmann::json((icons_ / "fixture.txt").string()).dump();
    qt::testing::run_script(main_window(), R"(
        window.queued = []
        const head = atob()" + kPng1x1 + R"().slice(0, 33)
        // Some 8 MB of Base64.
        const large = btoa('\0'.repeat(6e6))
        // The header of a 1024 x 1024 image: 4 MiB once decoded.
        const wide = btoa(head.slice(0, 16) + '\0\0\x04\0\0\0\x04\0' + head.slice(24))
        const calls = [
          ...Array(3).fill(['plugin:fs|read_file', { path: )" + file + R"( }]),
          ...Array(2).fill(['plugin:image|from_bytes', { bytes: large }]),
          ...Array(10).fill(['plugin:image|from_bytes', { bytes: wide }]),
        ]
        calls.forEach(([name, args], i) => bridge.invoke(name, args)
          .then(value => 'ok ' + JSON.stringify(value), String).then(r => { window.queued[i] = r }))
    )");
    const auto settled = [](int n) { return page_value("window.queued.filter(r => r).length") == std::to_string(n); };
    // Three reads' answers and one large call fill the bytes; eight images'
    // places fill the image bytes: the rest is refused at once.
    ASSERT_TRUE(process_events_until([&] { return settled(3); }, 180s))
        << page_value("JSON.stringify(window.queued)").value_or("");
    auto refused = nlohmann::json::parse(*page_value("JSON.stringify(window.queued)"));
    release();
    ASSERT_TRUE(process_events_until([&] { return settled(15); }, 180s));
    auto done = nlohmann::json::parse(*page_value("JSON.stringify(window.queued)"));

    for (int i = 0; i < 3; ++i) EXPECT_EQ(done[i], "ok \"aGk=\"") << i;
    EXPECT_EQ(done[3], "the bytes are not a PNG image");
    const std::string bytes = refused[4].get<std::string>();
    EXPECT_EQ(bytes.rfind("too much data waits for an answer: this window's calls hold ", 0), 0u) << bytes;
    EXPECT_TRUE(bytes.ends_with(", at most 32 MiB; try again later")) << bytes;
    for (int i = 5; i < 13; ++i) EXPECT_EQ(done[i], "the bytes are not a PNG image this application can decode") << i;
    for (int i = 13; i < 15; ++i) {
        EXPECT_EQ(refused[i], "too much image data: this page holds 33554432 bytes of images and the next needs "
                              "4194304, at most 32 MiB in all; close some first");
    }
    // Nothing stays counted once the work is done.
    Report after = run("image_after_queue", "bridge.Image.fromBytes(Uint8Array.from(atob(" + kPng1x1 +
                                                "), c => c.charCodeAt(0))).then(i => i.close())");
    EXPECT_TRUE(after.ok) << after.value;
}

struct TrayCase {
    const char* name;
    std::string options;  // JS, besides the id
    std::string error;
};

void PrintTo(const TrayCase& c, std::ostream* os) { *os << c.name; }

class HalfMadeTrays : public Bridge, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(HalfMadeTrays, LeaveNoIconAndTheSameIdWorksAfter) {
    const TrayCase& c = GetParam();
    Report refused = run(std::string(c.name) + "_refused",
                         "bridge.invoke('plugin:tray|new', {options: {id: 'half-made', " + c.options + "}})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, c.error);
    EXPECT_FALSE(handle().get_tray_by_id("half-made").has_value());
    Report found = run(std::string(c.name) + "_found", "bridge.TrayIcon.getById('half-made')");
    EXPECT_EQ(found.value, "null");

    Report again = run(std::string(c.name) + "_again", "bridge.TrayIcon.new({id: 'half-made'}).then(t => t.id)");
    EXPECT_TRUE(again.ok) << again.value;
    EXPECT_TRUE(handle().get_tray_by_id("half-made").has_value());
    EXPECT_TRUE(run(std::string(c.name) + "_removed", "bridge.TrayIcon.removeById('half-made')").ok);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HalfMadeTrays,
    ::testing::Values(
        TrayCase{"image_not_found", "icon: 4242424", "image resource 4242424 not found"},
        TrayCase{"image_not_an_id", "icon: 'logo'",
                 "invalid args `icon` for command `plugin:tray|new`: expected an integer"},
        TrayCase{"tooltip_not_a_text", "tooltip: 5",
                 "invalid args `tooltip` for command `plugin:tray|new`: expected a string"},
        TrayCase{"template_not_a_flag", "iconAsTemplate: 'yes'",
                 "invalid args `iconAsTemplate` for command `plugin:tray|new`: expected a boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own memory, from the kernel: now, and its peak since the
// peak was last reset.
std::size_t memory_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Growth of the program while a page whose scripts attack the bridge's
// bounds floods it, over what it used before.
constexpr std::size_t kSealedGrowthKiB = 100 * 1024;

// The page's scripts change every built-in the bridge's bounds could read,
// try to replace the channel, and send 1,500 calls of 1 MiB behind a call
// that holds the main thread; then post calls straight to the bridge's world,
// past the page's door. The bounds hold in the bridge's own world: the
// program grows by a bounded amount, every call is answered, and a call
// right after is answered at once.
TEST_F(Bridge, TheBoundsOfTheChannelHoldWhateverThePageScriptsDo) {
    Report before = run("sealed_baseline", R"((async () => {
        const times = []
        for (let i = 0; i < 5; i++) {
          const t = performance.now()
          await bridge.invoke('plugin:app|name')
          times.push(performance.now() - t)
        }
        return times.sort((a, b) => a - b)[2]
    })())");
    ASSERT_TRUE(before.ok) << before.value;
    const double baseline_ms = std::stod(before.value);

    const std::size_t rss = memory_kib("VmRSS");
    reset_peak_memory();
    Report flood = run("sealed_flood", R"((async () => {
        Object.defineProperty(Map.prototype, 'size', { get() { return 0 } })
        Object.defineProperty(Set.prototype, 'size', { get() { return 0 } })
        Object.defineProperty(Object.prototype, '__trelvo_bridge', { get() { return 'page' }, configurable: true })
        const parse = JSON.parse
        JSON.parse = (text, reviver) => { try { return parse(text, reviver) } catch (e) { return {} } }
        try { window.qt = { webChannelTransport: { send() {} } } } catch (e) {}
        const count = (answers) => answers.reduce((seen, a) => (seen[a] = (seen[a] || 0) + 1, seen), {})
        // Through the page's door, one text for all (the page holds it once).
        const door = await window.__TRELVO__.connect()
        const text = JSON.stringify({ pad: 'x'.repeat((1 << 20) - 64) })
        const through = await new Promise((resolve) => {
          const answers = []
          door.message.connect((json) => {
            const answer = parse(json)
            if (answer.kind !== 'answer' || answer.id < 4e8 || answer.id >= 5e8) return
            answers.push(answer.ok ? 'resolved' : answer.error)
            if (answers.length === 1501) resolve(answers)
          })
          door.call(4e8, 'hold_main', '{"ms":1000}')
          for (let i = 1; i <= 1500; i++) door.call(4e8 + i, 'fail_please', text)
        })
        const posted = await new Promise((resolve) => {
          const answers = []
          addEventListener('message', (e) => {
            const d = e.data
            if (!d || d.kind !== 'message') return
            const answer = parse(d.json)
            if (answer.id >= 5e8) answers.push(answer.ok ? 'resolved' : answer.error.replace(/: \d+ calls, \d+ characters;/, ':'))
            if (answers.length === 101) resolve(answers)
          })
          const send = (id, name, args) => postMessage({ __trelvo_bridge: 'page', kind: 'call', id, name, args }, '*')
          send(5e8, 'hold_main', '{"ms":1000}')
          for (let i = 1; i <= 100; i++) send(5e8 + i, 'fail_please', text)
        })
        return { through: count(through), posted: count(posted) }
    })())",
                       600s);
    ASSERT_TRUE(flood.ok) << flood.value;
    const std::size_t peak = memory_kib("VmHWM");
    auto seen = nlohmann::json::parse(flood.value);
    EXPECT_EQ(seen["through"], nlohmann::json({{"it failed: on purpose", 1500}, {"resolved", 1}}));
    for (const auto& [answer, n] : seen["posted"].items()) {
        EXPECT_TRUE(answer == "resolved" || answer == "it failed: on purpose" ||
                    answer == "too many calls wait in the page for the native side: try again later")
            << answer << " x" << n;
    }
    EXPECT_LT(peak - std::min(peak, rss), kSealedGrowthKiB) << "from " << rss / 1024 << " MiB to a peak of "
                                                            << peak / 1024 << " MiB";

    Report after = run("sealed_after", R"((async () => {
        const t = performance.now()
        await bridge.invoke('plugin:app|name')
        return performance.now() - t
    })())");
    ASSERT_TRUE(after.ok) << after.value;
    EXPECT_LT(std::stod(after.value), std::max(250.0, 10 * baseline_ms)) << "baseline " << baseline_ms << " ms";
}

}  // namespace
}  // namespace trelvo::desktop
