// What of a thread only Linux spells this way: the two-argument name call
// and the kernel's thread id.

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/thread.hpp"

namespace trelvo::platform {

void name_current_thread(std::string_view name) {
    // The kernel keeps 15 bytes and a terminator; a longer name is refused whole.
    const std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

bool is_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

}  // namespace trelvo::platform
