/*
 * Fills the request that tells the agent a notification was accepted, adding the effective user
 * from the given look-ups. Both look-ups always run. A user record goes into the request only when
 * the login name was found, and each failed look-up is logged next to the name that was found.
 * system() uses the platform's user-database functions.
 */
#include "connection/accept.hpp"

#include "log/log.hpp"
#include "platform/user.hpp"

namespace trelvo::connection {

namespace {
constexpr const char* target = "trelvo_lib::connection::agent";
}

UserLookup UserLookup::system() { return UserLookup{platform::login_name, platform::full_name}; }

agent::v1::AcceptNotificationRequest accept_request(std::string notification_id, const UserLookup& users) {
    auto login = users.login_name();
    auto full = users.full_name();

    agent::v1::AcceptNotificationRequest request;
    request.set_notification_id(std::move(notification_id));
    if (login && full) {
        request.mutable_user()->set_username(*login);
        request.mutable_user()->set_real_name(*full);
    } else if (login) {
        TLOG_WARN(target, "Failed to get real name for user {}: {}", *login, full.error().display());
        request.mutable_user()->set_username(*login);
    } else if (full) {
        // Without a login name no user record is added, so the full name is only logged.
        TLOG_WARN(target, "Failed to get username for {}: {}", *full, login.error().display());
    } else {
        // Neither name could be found, so the request goes out with no user.
        TLOG_ERROR(target, "Failed to get username and real name: {}, {}", login.error().display(),
                   full.error().display());
    }
    return request;
}

}  // namespace trelvo::connection
