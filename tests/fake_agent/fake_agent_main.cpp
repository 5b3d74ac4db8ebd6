// fake-agent: serves the agent's protocol on a Unix socket so the program can
// be run without the real agent.
//
//   fake-agent --socket PATH [--script FILE.json]
//
// Runs until interrupted (Ctrl-C or SIGTERM) and prints every accept it receives. Point the program at it with
// TRELVO_SOCKET=PATH. Without a script it answers health probes and keeps the
// streams open without sending anything.
//
// Script format (every key optional):
//
//   {
//     "health": {"version": "4.2.0", "healthy": true},
//     "notifications": [            // batches, sent in order to every new notifications stream
//       {"action": 0, "notifications": [
//         {"id": "n-1",
//          "type": "Reboot",          // Unspecified | Reboot | PatchPolicy | BrandingUpdate, or a number
//          "status": "Pending",       // Unspecified | Pending | InProgress | Failed | Awaiting, or a number
//          "policy_id": "p-7",
//          "created_at": -600,        // times: seconds from the fake agent's start-up,
//          "last_reminded_at": -60,   //        or {"unix": 1700000000} for a fixed time;
//          "deadline_at": 3600,       //        a missing key means the time is absent
//          "custom_message": "Please restart",
//          "do_not_disturb": true,
//          "packages": [{"name": "Browser", "version": "1.2", "is_first_party": false}]}
//       ]}
//     ],
//     "commands": [                  // sent in order to every new commands stream
//       {"set_branding_message": "Managed by IT"},
//       {"set_tray_tooltip": "Updates"},
//       {"set_titlebar_title": "Updates"},
//       {},                          // a command with nothing set
//       null                         // a response without a command
//     ]
//   }

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_agent.hpp"
#include "script.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: fake-agent --socket PATH [--script FILE.json]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socket_path;
    std::string script_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc) socket_path = argv[++i];
        else if (arg == "--script" && i + 1 < argc) script_path = argv[++i];
        else return usage();
    }
    if (socket_path.empty()) return usage();

    // Signals are taken synchronously below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    trelvo::testing::FakeAgent agent(socket_path);
    if (!script_path.empty()) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        auto script = trelvo::testing::load_script(script_path, now);
        if (!script) {
            std::fprintf(stderr, "fake-agent: %s\n", script.error().message.c_str());
            return 1;
        }
        if (script->health) agent.set_health(*script->health);
        agent.set_initial_notifications(std::move(script->notifications));
        agent.set_initial_commands(std::move(script->commands));
    }
    if (auto started = agent.start(); !started) {
        std::fprintf(stderr, "fake-agent: %s\n", started.error().message.c_str());
        return 1;
    }
    std::printf("fake-agent: listening on %s\n", socket_path.c_str());
    std::fflush(stdout);

    // Until interrupted, say what the user accepted, so a developer sees the round trip.
    size_t reported = 0;
    const timespec tick{0, 200'000'000};
    while (sigtimedwait(&signals, nullptr, &tick) < 0) {
        auto accepts = agent.accepts();
        for (; reported < accepts.size(); ++reported) {
            const auto& a = accepts[reported];
            std::printf("fake-agent: accepted %s by %s (%s)\n", a.notification_id().c_str(),
                        a.has_user() ? a.user().username().c_str() : "?",
                        a.has_user() && a.user().has_real_name() ? a.user().real_name().c_str() : "no real name");
            std::fflush(stdout);
        }
    }
    agent.stop();
    return 0;
}
