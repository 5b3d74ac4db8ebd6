/*
 * Gives run events and window-event kinds their enumerator names as text, for logs and messages.
 */
#include "desktop/events.hpp"

namespace trelvo::desktop {

const char* to_string(RunEvent event) {
    switch (event) {
        case RunEvent::Ready: return "Ready";
        case RunEvent::Exit: return "Exit";
    }
    // Reached only for a value that matches none of the named enumerators, such as one cast from
    // an integer.
    return "Unknown";
}

const char* to_string(WindowEventKind kind) {
    switch (kind) {
        case WindowEventKind::FocusGained: return "FocusGained";
        case WindowEventKind::FocusLost: return "FocusLost";
        case WindowEventKind::Moved: return "Moved";
        case WindowEventKind::Resized: return "Resized";
        case WindowEventKind::ScaleFactorChanged: return "ScaleFactorChanged";
        case WindowEventKind::CloseRequested: return "CloseRequested";
    }
    // Same fallback as for run events.
    return "Unknown";
}

}  // namespace trelvo::desktop
