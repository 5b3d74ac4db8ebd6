// e2e-agent: the fake agent under the control of an end-to-end test, one JSON
// request a line on standard input, one JSON answer a line on standard output.
//
//   e2e-agent --socket PATH [--initial SCRIPT]
//
// SCRIPT, when given, is the current state from the first connection on (as
// the "initial" request sets it later).
//
// Requests (each may carry "id", echoed in its answer):
//   {"send": SCRIPT}      send SCRIPT's batches and commands (the fake agent's
//                         script format, times relative to now) to the open
//                         streams; answers {"streams": N} (streams reached)
//   {"initial": SCRIPT}   what every new stream gets first, as a real agent
//                         sends its current state
//   {"accepts": true}     every accept so far: [{"id", "username", "real_name"}]
//   {"accept_delay": MS}  accepts are heard at once and answered MS later
//   {"streams": true}     open notification and command streams, how many
//                         notification streams were ever opened, and how many
//                         calls of any kind (probes among them) were taken
//   {"flood": {"rate": R, "seconds": S, "prefix": P}}
//                         from now on R x S batches, at most R a second (a busy
//                         machine takes longer, never sends fewer), each
//                         one restart notification with the id P-N and the
//                         custom message "P N" (N from 1), each made the
//                         agent's current state; answers at once
//   {"flood_status": true} {"sent": N, "done": bool, "last": id of the last}
// The answer to a request that cannot be read is {"error": "..."}. The agent
// serves until its input ends or it is told to stop by a signal.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_agent.hpp"
#include "script.hpp"

namespace {

using nlohmann::json;
using trelvo::testing::FakeAgent;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

json accepts(const FakeAgent& agent) {
    json out = json::array();
    for (const auto& request : agent.accepts()) {
        json entry{{"id", request.notification_id()}, {"username", nullptr}, {"real_name", nullptr}};
        if (request.has_user()) {
            entry["username"] = request.user().username();
            if (request.user().has_real_name()) entry["real_name"] = request.user().real_name();
        }
        out.push_back(entry);
    }
    return out;
}

// A flood of batches from a thread of its own, while requests go on.
class Flood {
public:
    ~Flood() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    json start(FakeAgent& agent, const json& request) {
        if (thread_.joinable()) return {{"error", "a flood was already started"}};
        const double rate = request.value("rate", 1000.0);
        const double seconds = request.value("seconds", 1.0);
        const std::string prefix = request.value("prefix", std::string("flood"));
        if (!(rate > 0) || !(seconds > 0)) return {{"error", "rate and seconds must be positive"}};
        thread_ = std::thread([this, &agent, rate, seconds, prefix] { run(agent, rate, seconds, prefix); });
        return {{"ok", true}};
    }

    json status() const {
        const int sent = sent_;
        return {{"sent", sent}, {"done", done_.load()}, {"last", last_id(sent)}};
    }

private:
    void run(FakeAgent& agent, double rate, double seconds, const std::string& prefix) {
        using Clock = std::chrono::steady_clock;
        prefix_ = prefix;
        const auto began = Clock::now();
        const auto total = static_cast<int>(std::llround(rate * seconds));
        // Sent in ticks of 10 ms, as many as are due by then.
        for (int n = 1; !stop_ && n <= total;) {
            const std::chrono::duration<double> elapsed = Clock::now() - began;
            const int due = std::min(total, static_cast<int>(elapsed.count() * rate) + 1);
            for (; n <= due && !stop_; ++n) {
                agent::v1::WatchNotificationsResponse batch;
                auto* notification = batch.add_notifications();
                notification->set_id(prefix + "-" + std::to_string(n));
                notification->set_type(agent::v1::NOTIFICATION_TYPE_REBOOT);
                notification->set_status(agent::v1::NOTIFICATION_STATUS_PENDING);
                notification->set_custom_message(prefix + " " + std::to_string(n));
                notification->mutable_deadline_at()->set_seconds(now_seconds() + 3600);
                notification->mutable_last_reminded_at()->set_seconds(now_seconds());
                agent.publish_notifications(batch);
                sent_ = n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done_ = true;
    }

    std::string last_id(int sent) const { return sent > 0 ? prefix_ + "-" + std::to_string(sent) : ""; }

    std::thread thread_;
    std::string prefix_;
    std::atomic<int> sent_ = 0;
    std::atomic<bool> done_ = false;
    std::atomic<bool> stop_ = false;
};

json handle(FakeAgent& agent, Flood& flood, const json& request) {
    if (request.contains("flood")) return flood.start(agent, request["flood"]);
    if (request.contains("flood_status")) return flood.status();
    if (request.contains("send") || request.contains("initial")) {
        const bool now = request.contains("send");
        auto script = trelvo::testing::parse_script((now ? request["send"] : request["initial"]).dump(), now_seconds());
        if (!script) return {{"error", script.error().message}};
        if (!now) {
            agent.set_initial_notifications(std::move(script->notifications));
            agent.set_initial_commands(std::move(script->commands));
            return {{"ok", true}};
        }
        // When the agent hands the messages over, on the Unix epoch in milliseconds: a
        // timing of the program starts here, not when the driver was asked.
        const double sent_at = std::chrono::duration<double, std::milli>(
                                   std::chrono::system_clock::now().time_since_epoch()).count();
        int reached = 0;
        for (const auto& batch : script->notifications) reached += agent.send_notifications(batch);
        for (const auto& command : script->commands) reached += agent.send_command(command);
        return {{"streams", reached}, {"sent_at", sent_at}};
    }
    if (request.contains("accepts")) return {{"accepts", accepts(agent)}};
    if (request.contains("accept_delay")) {
        if (!request["accept_delay"].is_number_unsigned()) return {{"error", "accept_delay is a number of ms"}};
        agent.delay_accepts(std::chrono::milliseconds(request["accept_delay"].get<std::int64_t>()));
        return {{"ok", true}};
    }
    if (request.contains("streams"))
        return {{"notifications", agent.open_notification_streams()},
                {"commands", agent.open_command_streams()},
                {"opened", agent.notification_streams_opened()},
                {"calls", agent.calls()}};
    return {{"error", "unknown request"}};
}

void answer(json reply, const json& request) {
    if (request.is_object() && request.contains("id")) reply["id"] = request["id"];
    std::cout << reply.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    const bool with_initial = argc == 5 && std::string(argv[3]) == "--initial";
    if ((argc != 3 && !with_initial) || std::string(argv[1]) != "--socket") {
        std::fprintf(stderr, "usage: e2e-agent --socket PATH [--initial SCRIPT]\n");
        return 2;
    }
    // The test ends the agent like a real one ends: by a signal, at any moment.
    signal(SIGPIPE, SIG_IGN);
    FakeAgent agent(argv[2]);
    Flood flood;
    if (with_initial) {
        const json set = handle(agent, flood, json{{"initial", json::parse(argv[4], nullptr, false)}});
        if (set.contains("error")) {
            std::fprintf(stderr, "e2e-agent: --initial: %s\n", set["error"].get<std::string>().c_str());
            return 2;
        }
    }
    if (auto started = agent.start(); !started) {
        std::fprintf(stderr, "e2e-agent: %s\n", started.error().message.c_str());
        return 1;
    }
    answer({{"listening", argv[2]}}, json());

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        const json request = json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            answer({{"error", "not a JSON object"}}, json());
            continue;
        }
        answer(handle(agent, flood, request), request);
    }
    agent.stop();
    return 0;
}
