#pragma once
// A peer on the agent's socket that speaks at the level of bytes, for what a
// gRPC server would not do on its own: say nothing at all, or speak just
// enough HTTP/2 to set its terms (a flow-control window of 0, no stream
// slots) and then say GOAWAY without closing the connection. It answers no
// call and keeps every connection open until it is destroyed, also after
// another agent has taken over the socket path.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace trelvo::testing {

class RawAgent {
public:
    struct Behaviour {
        // Silent unless true: no HTTP/2 preface of its own, no answer.
        bool speaks_http2 = false;
        // Its SETTINGS (identifier, value), e.g. {4, 0}: an initial window of 0.
        std::vector<std::pair<std::uint16_t, std::uint32_t>> settings;
        // GOAWAY (no error, no stream taken) once the client's SETTINGS came.
        bool goaway = false;
    };

    RawAgent(std::string socket_path, Behaviour behaviour)
        : path_(std::move(socket_path)), behaviour_(std::move(behaviour)) {}
    explicit RawAgent(std::string socket_path) : RawAgent(std::move(socket_path), Behaviour{}) {}
    ~RawAgent();
    RawAgent(const RawAgent&) = delete;
    RawAgent& operator=(const RawAgent&) = delete;

    Result<void> start();
    int connections() const;

private:
    void serve(int fd);

    std::string path_;
    Behaviour behaviour_;
    int listener_ = -1;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> held_;
    std::vector<std::thread> speakers_;
};

}  // namespace trelvo::testing
