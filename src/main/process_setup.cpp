#include "main/process_setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace trelvo::process_setup {
namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void prepare_process() {
    // open() takes the lowest free descriptor, so going up from 0 fills each gap in turn.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (is_closed(fd)) (void)::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace trelvo::process_setup
