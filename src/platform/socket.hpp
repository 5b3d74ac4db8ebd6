#pragma once
// What the program asks of a connected Unix-domain socket: who is on the
// other end, and whether that end has gone.

#include <sys/types.h>

#include "base/error.hpp"

namespace trelvo::platform {

// The user id of the process on the other end.
Result<uid_t> peer_uid(int fd);

// The peer closed its end or the socket failed; false while it is there,
// whether or not it sent anything. Reads nothing: data waiting stays.
bool peer_hung_up(int fd);

}  // namespace trelvo::platform
