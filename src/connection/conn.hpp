#pragma once
// The one way to the agent's RPC client: the first successful call dials the
// agent's socket and caches the client; every later call hands out a copy of
// it (the client dials again by itself after the connection broke).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "connection/link_timing.hpp"
#include "connection/repeated_failure.hpp"
#include "connection/service_client.hpp"

namespace trelvo::connection {

inline constexpr std::string_view default_socket_path = "/Library/Application Support/Brevint/agent.sock";

// Reads an environment variable; nullopt when unset. Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

class ConnectionManager {
public:
    explicit ConnectionManager(EnvLookup env = nullptr, LinkTiming timing = {});

    // A copy of the cached client, dialling (under the lock, one dial at a
    // time) when none is cached yet. The error's message is the transport's,
    // its cause the connector's. While dials keep failing alike, only the
    // first failure is logged.
    Result<TrelvoServiceClient> connection();

    // The connector, run for every dial: demo mode fails at once, otherwise
    // the socket path is read (afresh each time), connected and its peer
    // checked. Gives the connected descriptor.
    Result<int> handle_connection() const;

    // The run of failed dials, shared with the connector of the cached client.
    struct Dials {
        RepeatedFailure run{RepeatedFailure::never};
        bool last_written = true;  // whether the last failure was news
    };

private:
    EnvLookup env_;
    CallDeadlines deadlines_;
    std::shared_ptr<Dials> dials_ = std::make_shared<Dials>();
    std::mutex mutex_;
    std::optional<TrelvoServiceClient> cached_;
};

// The process-wide manager: created on first use, never destroyed.
std::shared_ptr<ConnectionManager> CONNECTION();

}  // namespace trelvo::connection
