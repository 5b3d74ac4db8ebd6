// How often the agent link's threads wake while the link idles: the fake
// agent in a process of its own, the link in this one with every thread the
// program runs for it (keep-alive, the three forwarding tasks, the stream
// readers, the completion thread), nothing sent. Wake-ups are the threads'
// context switches (voluntary and not) read from /proc over the idle time,
// summed by thread name; gRPC's own threads are shown apart.
//
//   link-idle-bench [--seconds N] [--settle N] [--fake-agent PATH]

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "connection/agent.hpp"
#include "fake_agent.hpp"

namespace {

using namespace std::chrono_literals;
using trelvo::connection::Client;
using trelvo::testing::FakeAgent;

// Drops every event and reports success, so the forwarding tasks run their whole path with nothing
// done with what they forward.
class NullEmitter : public trelvo::desktop::Emitter {
public:
    trelvo::Result<void> emit(std::string_view, std::string) override { return {}; }
};

// One thread's name and its cumulative switch counts: voluntary counts the times the thread gave
// up the CPU to wait, preempted counts the times the scheduler took the CPU from it.
struct ThreadSample {
    std::string name;
    long long voluntary = 0;
    long long preempted = 0;
};

// The first line of the file without its newline, or an empty string if the file cannot be read;
// used for a thread's comm, the kernel's thread name.
std::string read_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Every thread of this process: its name and its context switches so far.
std::map<long, ThreadSample> sample_threads() {
    std::map<long, ThreadSample> out;
    const long self = ::getpid();
    // Each entry of /proc/self/task is named by a thread id, so stol of the file name gives the
    // id.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const long tid = std::stol(entry.path().filename().string());
        ThreadSample sample;
        // The main thread gets a fixed label, since its comm is the program's name; the label
        // keeps it out of both totals further down.
        sample.name = tid == self ? "(bench main)" : read_line(entry.path() / "comm");
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view voluntary = "voluntary_ctxt_switches:";
            constexpr std::string_view preempted = "nonvoluntary_ctxt_switches:";
            // The status counters are cumulative since the thread began, so only a difference of
            // two samples means anything; stoll skips the tab after the colon.
            if (line.starts_with(voluntary)) sample.voluntary = std::stoll(line.substr(voluntary.size()));
            if (line.starts_with(preempted)) sample.preempted = std::stoll(line.substr(preempted.size()));
        }
        // Keyed by thread id, not name, so the two samples pair up the same thread even where
        // several threads share a name.
        out[tid] = sample;
    }
    return out;
}

// gRPC's own threads (timers, executors, its event engine): the link does
// not start them.
bool grpc_internal(const std::string& name) {
    // Matched by prefix because the kernel cuts comm to 15 bytes, which is why "default-executo"
    // and "resolver-execut" appear cut.
    for (const char* own : {"grpc_", "timer_manager", "default-executo", "resolver-execut", "event_engine"})
        if (name.starts_with(own)) return true;
    return false;
}

std::string temp_socket() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer; the socket
    // sits inside the new directory, which is removed whole at the end of main.
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvo-idle-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data())) + "/agent.sock";
}

// On Linux the name must fit 15 bytes plus the terminator or the call fails, which is why
// "forward-notific" and "forward-command" are cut as they are.
void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

int main(int argc, char** argv) {
    int seconds = 120;
    int settle = 5;
    // By default the fake agent is the executable beside this one, found through the
    // /proc/self/exe link.
    std::string fake_agent = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fake-agent").string();
    // Arguments are read as key and value pairs; a key with no value after it is ignored, as is
    // any unknown key, and stoi throws on a value that is not a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seconds") seconds = std::stoi(argv[i + 1]);
        else if (key == "--settle") settle = std::stoi(argv[i + 1]);
        else if (key == "--fake-agent") fake_agent = argv[i + 1];
    }

    const auto socket = temp_socket();
    // The agent runs in a child process so its threads are not among those in /proc/self/task and
    // do not enter the figures.
    const pid_t child = fork();
    if (child == 0) {
        execl(fake_agent.c_str(), "fake-agent", "--socket", socket.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit leaves the parent's state untouched in the child, and
        // the parent then gives up when no socket appears within 10 s.
        _exit(127);
    }
    // The socket file appearing is taken as the sign that the agent is listening.
    if (!FakeAgent::wait_until([&] { return std::filesystem::exists(socket); }, 10s)) {
        std::printf("the fake agent did not start (%s)\n", fake_agent.c_str());
        return 1;
    }

    // The connection manager looks names up through this function: only TRELVO_SOCKET has a value,
    // the socket made above, and every other name reads as unset.
    auto env = [socket](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "TRELVO_SOCKET") return socket;
        return std::nullopt;
    };
    auto deps = Client::Deps::system();
    deps.connection = std::make_shared<trelvo::connection::ConnectionManager>(env);
    auto client = std::make_shared<Client>(std::move(deps));
    NullEmitter emitter;
    // The threads the program starts for the link, named as there.
    std::vector<std::thread> threads;
    // Each thread names itself first, so /proc reports it under the same name the program gives it
    // and the rows match.
    threads.emplace_back([client] {
        name_this_thread("grpc-keep-alive");
        (void)client->start_grpc_manager();
    });
    threads.emplace_back([client, &emitter] {
        name_this_thread("forward-notific");
        (void)client->forward_notifications(emitter);
    });
    threads.emplace_back([client, &emitter] {
        name_this_thread("forward-command");
        (void)client->forward_commands(emitter);
    });
    threads.emplace_back([client, &emitter] {
        name_this_thread("forward-health");
        (void)client->forward_health(emitter);
    });
    // If the condition does not hold within 10 s only a message is printed; the measurement still
    // runs.
    if (!FakeAgent::wait_until([&] { return client->is_healthy() && client->running_forwarders() == 2; }, 10s))
        std::printf("the link did not become healthy\n");
    // The settle time lets start-up work end before the window opens, so it is not counted as idle
    // wake-ups.
    std::this_thread::sleep_for(std::chrono::seconds(settle));

    const auto before = sample_threads();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = sample_threads();

    // The sums for one thread name, over every thread that has it; threads counts how many were
    // merged.
    struct Row {
        long long voluntary = 0;
        long long preempted = 0;
        int threads = 0;
        long long all() const { return voluntary + preempted; }
    };
    std::map<std::string, Row> by_name;
    for (const auto& [tid, end] : after) {
        const auto start = before.find(tid);
        // A thread that ended during the window is missing from after and is left out in the same
        // way.
        if (start == before.end()) continue;  // started meanwhile
        auto& row = by_name[end.name.empty() ? "(unnamed)" : end.name];
        row.voluntary += end.voluntary - start->second.voluntary;
        row.preempted += end.preempted - start->second.preempted;
        ++row.threads;
    }
    std::vector<std::pair<std::string, Row>> rows(by_name.begin(), by_name.end());
    // Busiest name first, by voluntary plus preempted switches.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.all() > b.second.all(); });

    double own = 0;
    double grpc = 0;
    // Switches per second of the idle window, e.g. 240 switches over 120 s print as 2.00.
    const auto rate = [&](long long n) { return static_cast<double>(n) / seconds; };
    std::printf("wake-ups over %d idle seconds, agent connected (context switches per second, by thread name):\n",
                seconds);
    std::printf("  %-18s %9s %8s %8s %8s\n", "thread", "threads", "all", "waits", "preempted");
    for (const auto& [name, row] : rows) {
        const bool internal = grpc_internal(name);
        // Every row except the main thread's adds to exactly one total: gRPC's if its name matches
        // a gRPC prefix, otherwise the link's.
        if (name != "(bench main)") (internal ? grpc : own) += rate(row.all());
        std::printf("  %-18s %9d %8.2f %8.2f %8.2f%s\n", name.c_str(), row.threads, rate(row.all()),
                    rate(row.voluntary), rate(row.preempted), internal ? "  (gRPC's own)" : "");
    }
    std::printf("the link's own threads: %.2f wake-ups per second\n", own);
    std::printf("gRPC's own threads: %.2f wake-ups per second\n", grpc);

    // Each join waits on a client call started above, so shutdown is asked first; then the child
    // gets SIGTERM and is reaped so no process is left behind.
    client->shutdown();
    for (auto& t : threads) t.join();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
    return 0;
}
