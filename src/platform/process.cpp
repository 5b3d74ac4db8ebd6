/*
 * Runs a child through posix_spawnp. Two close-on-exec pipes are made; the child gets their write
 * ends as standard output and error, and /dev/null as input. The parent then closes its own write
 * ends, so end of file arrives once the child and its descendants let go. collect_output polls
 * both read ends until they close, the deadline passes or stop_when holds. reap then waits for the
 * status, and run_process turns it into an exit code or a signal. hold_children_back is held while
 * pipes are made and while spawning, so a child started on another thread never inherits a pipe
 * not yet marked close-on-exec.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>

#include "platform/fd.hpp"

// The process environment, which child_environment copies before applying the overrides.
extern char** environ;

namespace trelvo::platform {
namespace {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// Both ends close on exec: the child gets only the copies spawn() makes.
Result<Pipe> make_pipe() {
    // Held until both ends are close-on-exec, so a spawn on another thread cannot inherit them in
    // between.
    const auto held = hold_children_back();
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    Pipe made{UniqueFd(fds[0]), UniqueFd(fds[1])};
    for (const auto* end : {&made.read_end, &made.write_end})
        if (auto ok = set_close_on_exec(end->get()); !ok) return fail("cannot create a pipe: " + ok.error().message);
    return made;
}

std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        // Entries without '=' are skipped; a name that appears twice keeps its last value.
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.env) {
        // nullopt removes the variable. The map also hands the child its environment sorted by
        // name.
        if (value) vars[name] = *value;
        else vars.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    // posix_spawnp needs null-terminated arrays. The pointers stay valid only while texts lives
    // unchanged.
    out.push_back(nullptr);
    return out;
}

void drain(UniqueFd& fd, std::string& into) {
    std::array<char, 8192> buffer{};
    // One read per wake-up; if more remains, poll reports the pipe ready again.
    ssize_t n = read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
        into.append(buffer.data(), static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
}

using Clock = std::chrono::steady_clock;

// Ends the child and everything it started: it leads a process group of its own.
void end_child(pid_t pid) { kill(-pid, SIGKILL); }

int milliseconds_left(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    // A deadline already passed gives 0, so poll returns at once and counts as a time-out. No
    // deadline gives -1, which waits without limit.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Reads both pipes until the child closes them, the deadline passes or
// `stop_when` holds; in the last two cases the child is ended.
void collect_output(pid_t pid, Pipe& out_pipe, Pipe& err_pipe, const ProcessOptions& options,
                    const std::optional<Clock::time_point>& deadline, ProcessOutput& result) {
    while (out_pipe.read_end || err_pipe.read_end) {
        // A closed end holds -1, which poll ignores, so the remaining pipe is watched alone.
        std::array<pollfd, 2> fds{pollfd{out_pipe.read_end.get(), POLLIN, 0}, pollfd{err_pipe.read_end.get(), POLLIN, 0}};
        int ready = poll(fds.data(), fds.size(), milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            // Cannot watch the pipes any more; end the child rather than hang.
            end_child(pid);
            return;
        }
        if (ready == 0) {
            result.timed_out = true;
            end_child(pid);
            return;
        }
        // revents also carries POLLHUP, so a hung-up pipe is read here and its zero-byte read
        // closes our end.
        if (fds[0].revents) drain(out_pipe.read_end, result.out);
        if (fds[1].revents) drain(err_pipe.read_end, result.err);
        if (options.stop_when && options.stop_when(result)) {
            result.stopped = true;
            end_child(pid);
            return;
        }
    }
}

// The child's wait status. A child may close its output and go on running, so
// the deadline holds here too; once the child has been ended, waits for as
// long as it takes.
Result<int> reap(pid_t pid, const std::optional<Clock::time_point>& deadline, ProcessOutput& result) {
    int status = 0;
    const auto limit = deadline.value_or(Clock::time_point::max());
    for (;;) {
        // WNOHANG is used only while the deadline may still have to end the child. Once the child
        // has been sent SIGKILL, which cannot be caught, a blocking wait suffices.
        const bool bounded = deadline && !result.timed_out && !result.stopped;
        const pid_t done = waitpid(pid, &status, bounded ? WNOHANG : 0);
        if (done == pid) return status;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return fail(std::strerror(errno));
        // Past the limit the child is killed and the loop repeats; with timed_out now set, the
        // next wait blocks.
        if (Clock::now() >= limit) {
            result.timed_out = true;
            end_child(pid);
            continue;
        }
        // Sleeps 10 ms between non-blocking checks.
        usleep(10'000);
    }
}

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options,
                    Pipe& out_pipe, Pipe& err_pipe) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is /dev/null, so a program reading input sees end of file at
    // once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end.get(), STDERR_FILENO);

    // The program ignores SIGPIPE; the child gets the default back, and an
    // empty signal mask, whichever thread starts it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    // Process group 0 makes the child lead a new group whose id is its pid; kill(-pid) in
    // end_child depends on this.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    auto argv = c_strings(argv_texts);
    auto env_texts = child_environment(options);
    auto envp = c_strings(env_texts);

    pid_t pid = -1;
    // Held across the spawn, so it cannot run while another thread has a descriptor not yet marked
    // close-on-exec.
    const auto held = hold_children_back();
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0) return fail(std::string(std::strerror(rc)) + " (" + program + ")");
    return pid;
}

}  // namespace

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options) {
    auto out_pipe = make_pipe();
    if (!out_pipe) return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::unexpected(err_pipe.error());

    auto pid = spawn(program, args, options, *out_pipe, *err_pipe);
    if (!pid) return std::unexpected(pid.error());

    // Our write ends must close. While they stay open the read ends never see end of file, and
    // collect_output would wait until the deadline or forever.
    out_pipe->write_end.reset();
    err_pipe->write_end.reset();

    ProcessOutput result;
    // A timeout of 500 ms puts the deadline 500 ms after the spawn. Collecting and reaping share
    // that one deadline.
    const auto deadline = options.timeout ? std::optional(Clock::now() + *options.timeout) : std::nullopt;
    collect_output(*pid, *out_pipe, *err_pipe, options, deadline, result);
    auto status = reap(*pid, deadline, result);
    // Without the status the outcome is unknown; never report it as success.
    if (!status) return fail("cannot wait for " + program + ": " + status.error().message);
    // A child ended by a signal leaves exit_code empty, so success() is false after a time-out or
    // a stop.
    if (WIFEXITED(*status)) result.exit_code = WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
    return result;
}

}  // namespace trelvo::platform
