#pragma once
// Connects to the agent's Unix-domain socket and makes sure the process on
// the other end may speak for the agent: only root or the user we run as can
// serve it. Anything else could read the user's names and put texts on screen.

#include <sys/types.h>

#include <string>

#include "base/error.hpp"

namespace trelvo::connection {

// A connected, non-blocking, close-on-exec socket whose peer passed
// check_peer; the caller owns the descriptor.
Result<int> dial_unix_socket(const std::string& path);

// Accepts a peer running as root or as `self`.
Result<void> check_peer(uid_t peer, uid_t self, const std::string& path);

}  // namespace trelvo::connection
