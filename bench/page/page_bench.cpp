// Figures for what the page's calls cost the native side, on the real bridge
// (the bridge tests' application and fixture page, offscreen). Each section
// prints its figures; nothing here fails on a figure.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bridge_fixture.hpp"
#include "desktop/bounded_json.hpp"

namespace trelvo::desktop {
namespace {

using namespace std::chrono_literals;
using namespace bridge_fixture;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The text the bridge tests send: `first` and `keys` short keys.
std::string keys_text(int keys) {
    // A JSON object with "first" and then keys 0 to keys - 1 in base 36, each with the value 0,
    // e.g. 3 keys give {"first":"x","0":0,"1":0,"2":0}.
    std::string text = R"({"first":"x")";
    for (int i = 0; i < keys; ++i) {
        std::string key;
        // Digits go in front, most significant first; the empty test makes 0 give "0", and 36
        // gives "10".
        for (int n = i; key.empty() || n > 0; n /= 36) key.insert(key.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        text += ",\"" + key + "\":0";
    }
    return text + "}";
}

// A page expression that builds the same object in the page; toString(36) gives the same keys as
// keys_text.
std::string many_keys(int keys) {
    return "(() => { const o = { first: 'x' }; for (let i = 0; i < " + std::to_string(keys) +
           "; i++) o[i.toString(36)] = 0; return o })()";
}

// The number after "<field>:" in /proc/self/status, in kB; stoul stops at " kB", and a field not
// found gives 0.
std::size_t memory_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

TEST(PageBench, ParsingObjectsOfManyKeys) {
    std::printf("Parsing an object of short keys, alone (ms; the JSON library's own ordered parser beside ours):\n");
    for (int keys : {1000, 10000, 30000, 116000, 232000, 770000}) {
        const std::string text = keys_text(keys);
        auto start = Clock::now();
        // The bounded parser's result is false when it refuses the text, printed as "(refused)".
        auto ours = parse_bounded_json<nlohmann::ordered_json>(text);
        const double ours_ms = ms_since(start);
        std::string library = "(not run: quadratic)";
        // The library parser runs only up to 30000 keys; larger sizes print "(not run:
        // quadratic)".
        if (keys <= 30000) {
            start = Clock::now();
            auto theirs = nlohmann::ordered_json::parse(text);
            library = std::to_string(static_cast<int>(ms_since(start))) + " ms";
        }
        std::printf("  %7d keys, %8zu bytes: ours %7.1f ms%s, library %s\n", keys, text.size(), ours_ms,
                    ours ? "" : " (refused)", library.c_str());
    }
}

// One call: the answer, how long it took, and the most time the main thread
// worked on end meanwhile (its own CPU time, not the time it waited for a CPU).
void time_call(const char* label, const std::string& work) {
    // The watch measures from its construction, so it covers the call; longest is read once the
    // call has answered.
    MainThreadWatch watch;
    const auto start = Clock::now();
    Report r = Bridge::run(label, work, 300s);
    const double took = ms_since(start);
    const auto held = watch.longest();
    // Only the first 60 characters of the answer are printed.
    std::string answer = r.value.substr(0, 60);
    std::printf("  %-56s answered in %7.0f ms, main thread busy at most %5lld ms  (%s %s)\n", label, took,
                static_cast<long long>(held.count()), r.ok ? "ok" : "refused", answer.c_str());
}

TEST_F(Bridge, PageBenchCallsOfManyKeys) {
    std::printf("Calls whose arguments are objects of many keys, through the bridge:\n");
    for (int keys : {1000, 10000, 116000}) {
        time_call(("count_keys, " + std::to_string(keys) + " keys").c_str(),
                  "bridge.invoke('count_keys', " + many_keys(keys) + ")");
    }
    // The event plug-in's emit is given 7000 keys, as the label says, parsed on the main thread.
    time_call("plugin:event|emit, 7000 keys (parsed on the main thread)",
              "bridge.invoke('plugin:event|emit', " + many_keys(7000) + ")");
    for (int keys : {116000, 232000, 770000}) {
        time_call(("plugin:image|from_bytes, " + std::to_string(keys) + " keys").c_str(),
                  "bridge.invoke('plugin:image|from_bytes', " + many_keys(keys) + ")");
    }
}

TEST_F(Bridge, PageBenchLargeCalls) {
    std::printf("Large calls:\n");
    // 4.2 MB of bytes (the largest PNG a page may decode) as 5.6 MB of Base64.
    time_call("from_bytes of 5.6 MB of Base64",
              "bridge.invoke('plugin:image|from_bytes', { bytes: btoa('\\0'.repeat(4200000)) })");
    // Base64 takes 4 characters per 3 bytes: 4,200,000 bytes give 5,600,000 characters, and
    // 6,000,000 give 8,000,000.
    time_call("from_bytes of 8 MB of Base64",
              "bridge.invoke('plugin:image|from_bytes', { bytes: btoa('\\0'.repeat(6000000)) })");
    // The largest answer: the pixels of a 1024 x 1024 image, 5.6 MB of Base64.
    time_call("rgba of a 1024 x 1024 image (the answer 5.6 MB)", R"((async () => {
        const rid = await bridge.invoke('plugin:image|new', { rgba: btoa('\0'.repeat(1 << 22)), width: 1024, height: 1024 })
        const pixels = await bridge.invoke('plugin:image|rgba', { rid })
        await bridge.invoke('plugin:resources|close', { rid })
        return pixels.length
    })())");
    // The throughput run: 100 calls each carrying just under 1 MiB of text, ending when 100
    // answers with ids from 3e8 to below 4e8 have come, so other messages on the channel do not
    // count.
    const auto start = Clock::now();
    MainThreadWatch watch;
    Report r = run("throughput", R"((async () => {
        const door = await window.__TRELVO__.connect()
        const text = JSON.stringify({ pad: 'x'.repeat((1 << 20) - 64) })
        await new Promise((resolve) => {
          let n = 0
          door.message.connect((json) => { const a = JSON.parse(json); if (a.id >= 3e8 && a.id < 4e8 && ++n === 100) resolve() })
          for (let i = 0; i < 100; i++) door.call(3e8 + i, 'fail_please', text)
        })
    })())", 300s);
    const double took = ms_since(start);
    // 100 MiB over the time taken, e.g. 2000 ms gives 50.0 MiB/s.
    std::printf("  100 calls of 1 MiB: %.0f ms, %.1f MiB/s, main thread busy at most %lld ms%s\n", took,
                100.0 / (took / 1000.0), static_cast<long long>(watch.longest().count()), r.ok ? "" : " (failed)");
}

TEST_F(Bridge, PageBenchChannelBoundsUnderAttack) {
    // Writing 5 to clear_refs resets the process's peak resident size, so VmHWM read afterwards
    // covers only this run.
    const std::size_t rss = memory_kib("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto start = Clock::now();
    // The page makes Map and Set sizes read 0, queues 1500 calls of about 1 MiB behind one that
    // holds the main thread for 1 s, waits for all 1501 answers, then times one app name round
    // trip and returns it.
    Report r = run("attacked", R"((async () => {
        Object.defineProperty(Map.prototype, 'size', { get() { return 0 } })
        Object.defineProperty(Set.prototype, 'size', { get() { return 0 } })
        const door = await window.__TRELVO__.connect()
        const text = JSON.stringify({ pad: 'x'.repeat((1 << 20) - 64) })
        await new Promise((resolve) => {
          let n = 0
          door.message.connect((json) => { const a = JSON.parse(json); if (a.id >= 4e8 && a.id < 5e8 && ++n === 1501) resolve() })
          door.call(4e8, 'hold_main', '{"ms":1000}')
          for (let i = 1; i <= 1500; i++) door.call(4e8 + i, 'fail_please', text)
        })
        const t = performance.now()
        await bridge.invoke('plugin:app|name')
        return performance.now() - t
    })())", 900s);
    const double took = ms_since(start);
    const std::size_t peak = memory_kib("VmHWM");
    // The rise is clamped with min, so the unsigned subtraction cannot wrap if the peak is below
    // the starting size.
    std::printf("A page that attacks the channel's bounds, 1,500 calls of 1 MiB behind a call holding the main "
                "thread 1 s:\n  %.0f s; the program %zu MiB before, a peak of %zu MiB (+%zu MiB); a round trip right "
                "after: %s ms\n",
                took / 1000.0, rss / 1024, peak / 1024, (peak - std::min(peak, rss)) / 1024, r.value.c_str());
}

}  // namespace
}  // namespace trelvo::desktop
