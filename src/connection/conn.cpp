#include "connection/conn.hpp"

#include "base/utf8.hpp"
#include "connection/socket_dial.hpp"
#include "log/log.hpp"
#include "platform/user.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "trelvo_lib::connection::conn";
constexpr const char* demo_mode_text = "Demo mode is enabled, not setting socket path";

// An environment value counts only when it is valid UTF-8.
std::optional<std::string> text_env(const EnvLookup& env, const char* name) {
    auto value = env(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

// `quiet`: a run of failed dials is on, whose attempts are not logged again.
Result<int> connect_agent(const EnvLookup& env, bool quiet) {
    if (text_env(env, "BV_DEMO_MODE_ENABLED") == "true") {
        if (!quiet) TLOG_DEBUG(target, "{}", demo_mode_text);
        return fail(demo_mode_text);
    }
    std::string path;
    if (auto configured = text_env(env, "TRELVO_SOCKET")) {
        path = std::move(*configured);
    } else {
        if (!quiet)
            TLOG_TRACE(target, "TRELVO_SOCKET env variable not detected. Using default value {}", default_socket_path);
        path = std::string(default_socket_path);
    }
    if (!quiet) {
        TLOG_DEBUG(target, "socket path: {}", path);
        TLOG_TRACE(target, "Connecting to trelvo UDS: {}", path);
    }
    return dial_unix_socket(path);
}

// Every dial, the first and the re-dials of the cached client, goes through
// here, so one run of failures covers them all.
Connector counted_connector(EnvLookup env, std::shared_ptr<ConnectionManager::Dials> dials) {
    return [env = std::move(env), dials = std::move(dials)]() -> Result<int> {
        auto fd = connect_agent(env, dials->run.failing());
        if (fd) {
            dials->run.succeeded();
        } else {
            dials->last_written = dials->run.failed(fd.error().debug()).write;
        }
        return fd;
    };
}

}  // namespace

ConnectionManager::ConnectionManager(EnvLookup env, LinkTiming timing)
    : env_(env ? std::move(env) : EnvLookup(platform::env)), deadlines_(timing.deadlines) {}

Result<int> ConnectionManager::handle_connection() const { return connect_agent(env_, false); }

Result<TrelvoServiceClient> ConnectionManager::connection() {
    std::lock_guard lock(mutex_);
    if (cached_) return *cached_;

    log::Span span(target, "ConnectionManager->connection()");
    const bool quiet = dials_->run.failing();
    if (!quiet) TLOG_DEBUG(target, "Attempting to establish connection");
    auto client = TrelvoServiceClient::connect(counted_connector(env_, dials_), deadlines_);
    if (!client) {
        if (dials_->last_written) TLOG_ERROR(target, "Failed to connect to trelvo: {}", client.error().debug());
        return client;
    }
    TLOG_DEBUG(target, "Connected to trelvo");
    cached_ = *client;
    return client;
}

std::shared_ptr<ConnectionManager> CONNECTION() {
    // Never destroyed: detached link threads may use it until the process ends.
    static auto* instance = new std::shared_ptr<ConnectionManager>(std::make_shared<ConnectionManager>());
    return *instance;
}

}  // namespace trelvo::connection
