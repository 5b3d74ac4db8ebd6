/*
 * Implements the descriptor owner's reset, flag setting by reading and rewriting fcntl flags, and
 * the process-wide lock shared by descriptor creation and spawning.
 */
#include "platform/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace trelvo::platform {
namespace {

Result<void> add_flag(int fd, int get, int set, int flag, const char* what) {
    const int flags = ::fcntl(fd, get);
    // The current flags are kept and the one flag is OR-ed in. If either fcntl call fails, errno's
    // text is reported.
    if (flags < 0 || ::fcntl(fd, set, flags | flag) < 0)
        return fail(std::string("cannot make the descriptor ") + what + ": " + std::strerror(errno));
    return {};
}

}  // namespace

void UniqueFd::reset(int fd) {
    // Closes the old descriptor before taking the new one; reset() with no argument just closes
    // it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Result<void> set_close_on_exec(int fd) { return add_flag(fd, F_GETFD, F_SETFD, FD_CLOEXEC, "close on exec"); }

std::unique_lock<std::mutex> hold_children_back() {
    static std::mutex* spawning = new std::mutex;  // never destroyed: spawns may run at exit
    return std::unique_lock(*spawning);
}

Result<void> set_non_blocking(int fd) { return add_flag(fd, F_GETFL, F_SETFL, O_NONBLOCK, "non-blocking"); }

}  // namespace trelvo::platform
