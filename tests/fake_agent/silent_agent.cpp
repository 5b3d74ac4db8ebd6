/*
 * Binds a Unix socket at the path, replacing any file already there, and accepts on one thread.
 * Every accepted descriptor is kept in `held_` under `mutex_` and is never read or written.
 * `connections()` counts the descriptors under the same lock. The destructor shuts the listener
 * down to end the acceptor, joins it, and then closes the listener and all held connections.
 */
#include "silent_agent.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelvo::testing {

Result<void> SilentAgent::start() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return fail("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.data(), path_.size());
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
        return fail("cannot listen on " + path_ + ": " + std::strerror(errno));
    // Any `accept4` error other than EINTR or ECONNABORTED ends the thread. The destructor's
    // `shutdown` of the listener is what causes that.
    acceptor_ = std::thread([this] {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // the listener was shut down
            }
            std::lock_guard lock(mutex_);
            held_.push_back(fd);
        }
    });
    return {};
}

int SilentAgent::connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

SilentAgent::~SilentAgent() {
    if (listener_ >= 0) {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listener_);
    }
    // No thread reads these descriptors, so they can be closed right away without a shutdown
    // first.
    for (int fd : held_) ::close(fd);
}

}  // namespace trelvo::testing
