#pragma once
// The toolkit's own messages go into the log, not onto standard error: target
// "qt", the message's category in front of its text, at the matching level
// (debug DEBUG, info INFO, warning WARN, critical ERROR). A fatal message ends
// the program the way every start-up failure does: "Error while running the
// app: " and the toolkit's reason on standard error, exit status 101.

namespace trelvo::lib {

// Installs the handler; call before the toolkit application exists, after
// logging is set up.
void route_toolkit_messages();

}  // namespace trelvo::lib
