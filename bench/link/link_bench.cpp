// Figures of the agent link against the fake agent, with the program's real
// pauses: how long a batch takes from the agent to the page's event, how long
// the link takes to be whole again after the agent restarts, and what the
// link costs in CPU while idle; and, with the agent publishing a numbered
// batch every few milliseconds while it is restarted again and again, how
// many of the batches it wrote were lost or shown twice.
//
//   link-bench [--batches N] [--restarts N] [--traffic-restarts N] [--idle-seconds N] [--fake-agent PATH]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/agent.hpp"
#include "fake_agent.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using trelvo::connection::Client;
using trelvo::testing::FakeAgent;

// Counts "notification" events and notes when the last one came, and the
// payloads of the events.
class CountingEmitter : public trelvo::desktop::Emitter {
public:
    // Only "notification" events count; any other event returns success untouched. Count, time and
    // payload change together under the lock before the waiters are woken.
    trelvo::Result<void> emit(std::string_view event, std::string payload) override {
        std::lock_guard lock(mutex_);
        if (event == "notification") {
            ++count_;
            last_ = Clock::now();
            payloads_.push_back(std::move(payload));
            changed_.notify_all();
        }
        return {};
    }

    // Returns a copy taken under the lock, so the caller can walk it while events keep coming.
    std::vector<std::string> payloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }

    // Blocks with no time limit until at least n notifications have come, and returns the time of
    // the latest; with one batch in flight at a time, as in the latency loop, that is the time of
    // the nth.
    Clock::time_point wait_for_count(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= n; });
        return last_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    Clock::time_point last_;
    std::vector<std::string> payloads_;
};

// fake_agent has no default here; main fills it in before any section runs.
struct Options {
    int batches = 1000;
    int restarts = 5;
    int traffic_restarts = 50;
    int idle_seconds = 30;
    std::string fake_agent;
};

std::string temp_socket() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvo-bench-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data())) + "/agent.sock";
}

// A client built on the system dependencies, with only the connection replaced by one whose
// TRELVO_SOCKET resolves to the given socket.
std::shared_ptr<Client> make_client(const std::string& socket) {
    auto env = [socket](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "TRELVO_SOCKET") return socket;
        return std::nullopt;
    };
    auto deps = Client::Deps::system();
    deps.connection = std::make_shared<trelvo::connection::ConnectionManager>(env);
    return std::make_shared<Client>(std::move(deps));
}

// Both sides must agree: the link healthy with two forwarders, and the agent holding exactly one
// notification stream and one command stream, so no stream left from before a restart is still
// open.
bool settled(const Client& client, const FakeAgent& agent) {
    return client.is_healthy() && client.running_forwarders() == 2 && agent.open_notification_streams() == 1 &&
           agent.open_command_streams() == 1;
}

// One notification whose id "bench-i" carries the batch number that batch_number reads back; every
// other field is fixed.
agent::v1::WatchNotificationsResponse sample_batch(int i) {
    agent::v1::WatchNotificationsResponse batch;
    auto* n = batch.add_notifications();
    n->set_id("bench-" + std::to_string(i));
    n->set_type(agent::v1::NOTIFICATION_TYPE_REBOOT);
    n->set_status(agent::v1::NOTIFICATION_STATUS_PENDING);
    n->mutable_deadline_at()->set_seconds(1'900'000'000);
    n->mutable_last_reminded_at()->set_seconds(1'700'000'000);
    for (const auto* name : {"Zeta Viewer", "Endpoint Agent"}) {
        auto* p = n->add_packages();
        p->set_name(name);
        p->set_version("1.2.3");
    }
    return batch;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank on a sorted copy: index is p times (size - 1), rounded by adding 0.5 and
// truncating, e.g. 1000 values at p = 0.99 give 989.01 + 0.5, so index 989.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void latency_and_recovery(const Options& options) {
    const auto socket = temp_socket();
    FakeAgent agent(socket);
    if (!agent.start()) return;
    auto client = make_client(socket);
    CountingEmitter emitter;
    // Keep-alive and forwarding each run on their own thread, as in the program.
    std::thread keep_alive([client] { (void)client->start_grpc_manager(); });
    std::thread forwarding([client, &emitter] { (void)client->forward_notifications(emitter); });
    // The result of the wait is not checked; the latency loop runs even if the link never settled.
    FakeAgent::wait_until([&] { return settled(*client, agent); }, 10s);
    std::this_thread::sleep_for(100ms);  // let the replaced streams go

    std::vector<double> latencies;
    // Batches are sent one at a time, and each waits for the running count to reach i + 1, so each
    // latency covers exactly one batch.
    for (int i = 0; i < options.batches; ++i) {
        const auto sent = Clock::now();
        agent.send_notifications(sample_batch(i));
        latencies.push_back(ms(emitter.wait_for_count(i + 1) - sent));
    }
    std::printf("agent-to-emit latency over %d batches: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                options.batches, percentile(latencies, 0.5), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));

    std::vector<double> recoveries;
    for (int i = 0; i < options.restarts; ++i) {
        agent.kill();
        // The restart waits until the link has seen the loss, so each recovery starts from a link
        // that knows the agent is gone.
        FakeAgent::wait_until([&] { return !client->is_healthy(); }, 10s);
        // For i = 0 to 4 the pauses are 300, 437, 574, 711 and 848 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 137 * i));  // vary the phase of the probe turn
        // The clock starts before start(), so each figure includes the agent's own start-up.
        const auto back = Clock::now();
        if (!agent.start()) break;
        FakeAgent::wait_until([&] { return settled(*client, agent); }, 10s);
        // A wait that times out is recorded as it stands, about 10 s.
        recoveries.push_back(ms(Clock::now() - back));
    }
    if (!recoveries.empty()) {
        std::string all;
        // The recoveries in whole milliseconds, joined by ", ".
        for (double r : recoveries) all += (all.empty() ? "" : ", ") + std::to_string(static_cast<int>(r));
        std::printf("recovery after an agent restart (%zu restarts, probe every 1 s): median %.0f ms, max %.0f ms [%s]\n",
                    recoveries.size(), percentile(recoveries, 0.5),
                    *std::max_element(recoveries.begin(), recoveries.end()), all.c_str());
    }

    // Shutdown first, so the two client calls return and the joins end.
    client->shutdown();
    keep_alive.join();
    forwarding.join();
    agent.stop();
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}

// The batch number in an event's payload or a batch's id ("bench-N").
int batch_number(const std::string& text) {
    // The digits after "bench-", whose length is 6, read by atoi; -1 when the marker is absent,
    // and 0 when no digits follow it.
    const auto at = text.find("bench-");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

// The agent publishes a numbered batch every 5 ms (its current state too, as
// a real agent's) and is killed and started again, or stopped in order, many
// times. Lost: written on a stream the link held, never shown. Doubled:
// shown more than once. Recovery: from the agent's start to both streams
// open and the link healthy.
void restarts_under_traffic(const Options& options) {
    const auto socket = temp_socket();
    FakeAgent agent(socket);
    if (!agent.start()) return;
    auto client = make_client(socket);
    CountingEmitter emitter;
    std::thread keep_alive([client] { (void)client->start_grpc_manager(); });
    std::thread forwarding([client, &emitter] { (void)client->forward_notifications(emitter); });
    FakeAgent::wait_until([&] { return settled(*client, agent); }, 10s);

    // The flag and the latest number are shared with the writer thread, hence atomics.
    std::atomic<bool> writing = true;
    std::atomic<int> last = 0;
    std::thread writer([&] {
        // Numbers start at 1; last is set only after publish returns, so latest is the last batch
        // published.
        for (int n = 1; writing; ++n) {
            agent.publish_notifications(sample_batch(n));
            last = n;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::vector<double> recoveries;
    int kills = 0;
    for (int i = 0; i < options.traffic_restarts; ++i) {
        // The pauses cycle through 50, 87, 124, 161, 198, 235 and 272 ms, so the restarts fall at
        // different points of the traffic.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 37 * (i % 7)));
        // Even rounds kill the agent, odd rounds stop it in order.
        if (i % 2 == 0) {
            agent.kill();
            ++kills;
        } else {
            agent.stop();
        }
        const auto back = Clock::now();
        if (!agent.start()) break;
        // On a timeout the loop stops and that round adds no recovery.
        if (!FakeAgent::wait_until([&] { return settled(*client, agent); }, 15s)) {
            std::printf("restarts under traffic: the link did not recover after restart %d\n", i);
            break;
        }
        recoveries.push_back(ms(Clock::now() - back));
    }
    // The writer stops before any result is read, so latest is final.
    writing = false;
    writer.join();
    const int latest = last;
    // Waits, for up to 10 s and with the result unchecked, until the last payload shown is the
    // latest batch, so the counts are not taken while the tail is still on its way.
    FakeAgent::wait_until([&] {
        auto seen = emitter.payloads();
        return !seen.empty() && batch_number(seen.back()) == latest;
    }, 10s);

    // Taken from the bytes the agent wrote on its streams; only the first notification's id is
    // read, and bytes that do not parse or hold no notification are skipped.
    std::set<int> written;
    for (const auto& bytes : agent.notifications_written()) {
        agent::v1::WatchNotificationsResponse batch;
        if (batch.ParseFromString(bytes) && batch.notifications_size() > 0)
            written.insert(batch_number(batch.notifications(0).id()));
    }
    std::map<int, int> shown;
    int out_of_order = 0;
    // previous starts at 0 and numbers start at 1, so the first payload is never out of order; a
    // repeated number counts as both doubled and out of order.
    int previous = 0;
    const auto payloads = emitter.payloads();
    for (const auto& payload : payloads) {
        const int n = batch_number(payload);
        ++shown[n];
        if (n <= previous) ++out_of_order;
        previous = n;
    }
    int lost = 0;
    // Only batches in written can be lost: a batch published while the agent held no stream is not
    // in written.
    for (int n : written) lost += shown.count(n) == 0 ? 1 : 0;
    int doubled = 0;
    // Counts distinct batch numbers shown twice or more, not the extra copies.
    for (const auto& [n, times] : shown) doubled += times > 1 ? 1 : 0;
    std::printf("restarts under traffic (%zu restarts, %d of them kills, a batch every 5 ms): %zu batches written on "
                "held streams, %d lost, %d doubled, %d out of order, last shown %d of %d\n",
                recoveries.size(), kills, written.size(), lost, doubled, out_of_order,
                payloads.empty() ? 0 : batch_number(payloads.back()), latest);
    if (!recoveries.empty())
        std::printf("recovery under traffic: median %.0f ms, max %.0f ms\n", percentile(recoveries, 0.5),
                    *std::max_element(recoveries.begin(), recoveries.end()));

    client->shutdown();
    keep_alive.join();
    forwarding.join();
    agent.stop();
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}

// User plus system CPU time of the whole process, all its threads together.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The agent runs in its own process here, so only the link's work is counted.
void idle_cpu(const Options& options) {
    // As in the idle wake-up bench, the agent is a separate process, so getrusage on this process
    // leaves its work out.
    const auto socket = temp_socket();
    const pid_t child = fork();
    if (child == 0) {
        execl(options.fake_agent.c_str(), "fake-agent", "--socket", socket.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!FakeAgent::wait_until([&] { return std::filesystem::exists(socket); }, 10s)) {
        std::printf("idle CPU: fake agent did not start (%s)\n", options.fake_agent.c_str());
        return;
    }
    auto client = make_client(socket);
    CountingEmitter emitter;
    std::thread keep_alive([client] { (void)client->start_grpc_manager(); });
    std::thread forwarding([client, &emitter] { (void)client->forward_notifications(emitter); });
    // Health forwarding runs too, so its periodic work is in the figure.
    std::thread health([client, &emitter] { (void)client->forward_health(emitter); });
    FakeAgent::wait_until([&] { return client->is_healthy() && client->running_forwarders() == 2; }, 10s);
    std::this_thread::sleep_for(2s);

    const double before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(options.idle_seconds));
    // E.g. 0.03 s used over 30 s prints as 30.0 ms and 0.100% of one core.
    const double used = cpu_seconds() - before;
    std::printf("link CPU time over %d idle seconds (agent connected, keep-alive and health running): %.1f ms (%.3f%% of one core)\n",
                options.idle_seconds, used * 1000.0, used * 100.0 / options.idle_seconds);

    client->shutdown();
    keep_alive.join();
    forwarding.join();
    health.join();
    // SIGTERM, then waitpid reaps the child so it does not linger.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // By default the fake agent is the executable beside this one.
    options.fake_agent = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fake-agent").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--batches") options.batches = std::stoi(argv[i + 1]);
        else if (key == "--restarts") options.restarts = std::stoi(argv[i + 1]);
        else if (key == "--traffic-restarts") options.traffic_restarts = std::stoi(argv[i + 1]);
        else if (key == "--idle-seconds") options.idle_seconds = std::stoi(argv[i + 1]);
        else if (key == "--fake-agent") options.fake_agent = argv[i + 1];
    }
    // Latency and recovery always run; the other two sections are skipped when their option is
    // zero or less.
    latency_and_recovery(options);
    if (options.traffic_restarts > 0) restarts_under_traffic(options);
    if (options.idle_seconds > 0) idle_cpu(options);
    return 0;
}
