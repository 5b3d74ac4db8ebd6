/*
 * Dials the agent's Unix socket directly and checks who runs it. dial_unix_socket makes a
 * non-blocking, close-on-exec stream socket and connects without waiting. It hands back the raw
 * descriptor only once check_peer accepts the peer's uid.
 */
#include "connection/socket_dial.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "platform/socket.hpp"

namespace trelvo::connection {

namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

}  // namespace

Result<void> check_peer(uid_t peer, uid_t self, const std::string& path) {
    // Root or the same effective uid passes: with self 1000, peers 0 and 1000 are accepted and
    // peer 1001 is refused.
    if (peer == 0 || peer == self) return {};
    return fail(fmt::format("refusing the agent at {}: it runs as uid {}, not as root or as uid {}", path, peer, self));
}

Result<int> dial_unix_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed first, so a path shorter than sun_path keeps a terminating NUL; with
    // Linux's 108-byte field, a 107-byte path fits and a 108-byte one is refused.
    if (path.size() >= sizeof address.sun_path)
        return fail(fmt::format("socket path is too long for a Unix socket address ({} bytes, at most {}): {}",
                                path.size(), sizeof address.sun_path - 1, path));
    std::memcpy(address.sun_path, path.data(), path.size());

    // Non-blocking from the start (gRPC drives the socket from its own
    // poller), so an agent that never accepts cannot hold the dial either.
    platform::UniqueFd fd;
    {
        const auto held = platform::hold_children_back();
        fd.reset(::socket(AF_UNIX, SOCK_STREAM, 0));
        if (!fd) return fail("cannot create a Unix socket: " + os_error(errno));
        if (auto ok = platform::set_close_on_exec(fd.get()); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = platform::set_non_blocking(fd.get()); !ok) return std::unexpected(ok.error());
    int rc = 0;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // A non-blocking connect on a Unix socket fails with EAGAIN when the listener's backlog is
    // full; the dial gives up at once instead of waiting for room.
    if (rc != 0 && (errno == EAGAIN || errno == EINPROGRESS))
        return fail(fmt::format("cannot connect to {}: the agent does not take connections ({})", path,
                                os_error(errno)));
    if (rc != 0) return fail(fmt::format("cannot connect to {}: {}", path, os_error(errno)));

    auto uid = platform::peer_uid(fd.get());
    if (!uid) return std::unexpected(uid.error());
    if (auto ok = check_peer(*uid, ::geteuid(), path); !ok) return std::unexpected(ok.error());

    // Released only here, after the peer check, so the caller owns the descriptor and receives one
    // only for an accepted agent.
    return fd.release();
}

}  // namespace trelvo::connection
