/*
 * Maps each command event name to the hyphenated event text; a value outside the enumeration falls
 * back to the branding-message name.
 */
#include "event/objects/command.hpp"

namespace trelvo::event::objects {

std::string to_string(CommandEventNames name) {
    switch (name) {
        case CommandEventNames::SetBrandingMessage: return "set-branding-message";
        case CommandEventNames::SetTrayTooltip: return "set-tray-tooltip";
        case CommandEventNames::SetTitlebarTitle: return "set-titlebar-title";
    }
    return "set-branding-message";
}

}  // namespace trelvo::event::objects
