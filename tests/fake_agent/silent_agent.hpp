#pragma once
// A peer that takes connections on the agent's socket and never says a word:
// no HTTP/2 settings, no answers. It keeps every connection open until it is
// destroyed, also after another agent has taken over the socket path.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"

namespace trelvo::testing {

class SilentAgent {
public:
    explicit SilentAgent(std::string socket_path) : path_(std::move(socket_path)) {}
    ~SilentAgent();
    SilentAgent(const SilentAgent&) = delete;
    SilentAgent& operator=(const SilentAgent&) = delete;

    Result<void> start();
    int connections() const;

private:
    std::string path_;
    int listener_ = -1;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> held_;
};

}  // namespace trelvo::testing
