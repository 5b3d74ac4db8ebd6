#include "platform/start_anew.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace trelvo::platform {
namespace {

// When this process last started anew, in seconds of the system clock, as the
// environment carries it into the fresh start.
constexpr const char* kStartedAnewAt = "TRELVO_STARTED_ANEW_AT";

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> started_anew_at() {
    const char* text = std::getenv(kStartedAnewAt);
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return std::nullopt;
    return value;
}

// Helpers that outlived the image would be nobody's to reap.
void end_children() {
    for (pid_t child : child_processes()) (void)::kill(child, SIGKILL);
    for (pid_t child : child_processes()) (void)::waitpid(child, nullptr, 0);
}

// Descriptors left open would keep the old image's sockets (its display
// connection with the windows and tray icon on it) alive in the new one.
void close_on_exec_above_stderr() {
    rlimit limit{};
    long highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                       ? static_cast<long>(limit.rlim_cur)
                       : ::sysconf(_SC_OPEN_MAX);
    if (highest <= 0) highest = 1024;
    for (int fd = STDERR_FILENO + 1; fd < highest; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags != -1) (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

bool may_start_anew() {
    auto last = started_anew_at();
    return !last || now_seconds() - *last >= kStartAnewSpacing.count();
}

Result<void> start_anew(const std::string& executable) {
    if (!may_start_anew()) return fail("the program started anew less than a minute ago");
    if (::access(executable.c_str(), X_OK) != 0) {
        return fail("cannot run " + executable + ": " + std::strerror(errno));
    }
    const std::string at = std::to_string(now_seconds());
    if (::setenv(kStartedAnewAt, at.c_str(), 1) != 0) return fail(std::string("setenv: ") + std::strerror(errno));
    end_children();
    close_on_exec_above_stderr();
    // A blocked signal stays blocked across exec.
    sigset_t none;
    sigemptyset(&none);
    (void)::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    ::execv(executable.c_str(), argv);
    return fail("cannot run " + executable + ": " + std::strerror(errno));
}

}  // namespace trelvo::platform
