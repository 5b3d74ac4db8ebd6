// The peer's credentials as Linux hands them out.

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/socket.hpp"

namespace trelvo::platform {

// SO_PEERCRED yields the credentials the peer had when the connection was made.
Result<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        // errno is saved before building the message, since the string calls could change it.
        const int err = errno;
        return fail("cannot read the peer's credentials: " + std::string(std::strerror(err)) + " (os error " +
                    std::to_string(err) + ")");
    }
    return cred.uid;
}

}  // namespace trelvo::platform
