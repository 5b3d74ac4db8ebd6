#include "platform/socket.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace trelvo::platform {

bool peer_hung_up(int fd) {
    char byte = 0;
    // The socket is non-blocking: no data and no hang-up is EAGAIN.
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK);
    if (got > 0) return false;
    if (got == 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace trelvo::platform
