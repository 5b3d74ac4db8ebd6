#include "connection/socket_dial.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace trelvo::connection {

namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

Result<uid_t> peer_uid(int fd) {
#if defined(__APPLE__)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0) return fail("cannot read the peer's credentials: " + os_error(errno));
    return uid;
#else
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return fail("cannot read the peer's credentials: " + os_error(errno));
    return cred.uid;
#endif
}

}  // namespace

Result<void> check_peer(uid_t peer, uid_t self, const std::string& path) {
    if (peer == 0 || peer == self) return {};
    return fail(fmt::format("refusing the agent at {}: it runs as uid {}, not as root or as uid {}", path, peer, self));
}

Result<int> dial_unix_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return fail(fmt::format("socket path is too long for a Unix socket address ({} bytes, at most {}): {}",
                                path.size(), sizeof address.sun_path - 1, path));
    std::memcpy(address.sun_path, path.data(), path.size());

    // Non-blocking from the start (gRPC drives the socket from its own
    // poller), so an agent that never accepts cannot hold the dial either.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return fail("cannot create a Unix socket: " + os_error(errno));
    int rc = 0;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && (errno == EAGAIN || errno == EINPROGRESS))
        return fail(fmt::format("cannot connect to {}: the agent does not take connections ({})", path,
                                os_error(errno)));
    if (rc != 0) return fail(fmt::format("cannot connect to {}: {}", path, os_error(errno)));

    auto uid = peer_uid(fd.get());
    if (!uid) return std::unexpected(uid.error());
    if (auto ok = check_peer(*uid, ::geteuid(), path); !ok) return std::unexpected(ok.error());

    return fd.release();
}

}  // namespace trelvo::connection
