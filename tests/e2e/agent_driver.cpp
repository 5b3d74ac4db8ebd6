// e2e-agent: the fake agent under the control of an end-to-end test, one JSON
// request a line on standard input, one JSON answer a line on standard output.
//
//   e2e-agent --socket PATH
//
// Requests (each may carry "id", echoed in its answer):
//   {"send": SCRIPT}      send SCRIPT's batches and commands (the fake agent's
//                         script format, times relative to now) to the open
//                         streams; answers {"streams": N} (streams reached)
//   {"initial": SCRIPT}   what every new stream gets first, as a real agent
//                         sends its current state
//   {"accepts": true}     every accept so far: [{"id", "username", "real_name"}]
//   {"streams": true}     open notification and command streams, and how many
//                         notification streams were ever opened
// The answer to a request that cannot be read is {"error": "..."}. The agent
// serves until its input ends or it is told to stop by a signal.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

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

json handle(FakeAgent& agent, const json& request) {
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
    if (request.contains("streams"))
        return {{"notifications", agent.open_notification_streams()},
                {"commands", agent.open_command_streams()},
                {"opened", agent.notification_streams_opened()}};
    return {{"error", "unknown request"}};
}

void answer(json reply, const json& request) {
    if (request.is_object() && request.contains("id")) reply["id"] = request["id"];
    std::cout << reply.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--socket") {
        std::fprintf(stderr, "usage: e2e-agent --socket PATH\n");
        return 2;
    }
    // The test ends the agent like a real one ends: by a signal, at any moment.
    signal(SIGPIPE, SIG_IGN);
    FakeAgent agent(argv[2]);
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
        answer(handle(agent, request), request);
    }
    agent.stop();
    return 0;
}
