// Names of the enumerations, as the page and the log read them.

#include "event/objects/notification.hpp"

namespace trelvo::event::objects {

// The names spell the enumerators exactly and are the texts the JSON and debug forms write for a
// title.
std::string_view to_string(NotificationTitle title) {
    switch (title) {
        case NotificationTitle::NoUpdates: return "NoUpdates";
        case NotificationTitle::RestartRequired: return "RestartRequired";
        case NotificationTitle::RestartInitiated: return "RestartInitiated";
        case NotificationTitle::InstallUpdates: return "InstallUpdates";
        case NotificationTitle::InstallStarted: return "InstallStarted";
        case NotificationTitle::SomethingFailed: return "SomethingFailed";
    }
    // Reached only for a value outside the enumeration, which then reads as NoUpdates.
    return "NoUpdates";
}

std::string_view to_string(NotificationStatus status) {
    switch (status) {
        case NotificationStatus::Unspecified: return "Unspecified";
        case NotificationStatus::Pending: return "Pending";
        case NotificationStatus::InProgress: return "InProgress";
        case NotificationStatus::Failed: return "Failed";
        case NotificationStatus::Awaiting: return "Awaiting";
    }
    // The same fallback for a status outside the enumeration, which reads as Unspecified.
    return "Unspecified";
}

}  // namespace trelvo::event::objects
