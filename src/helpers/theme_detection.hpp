#pragma once

namespace trelvo::helpers {

// Whether the system uses the dark appearance, asked of the `defaults` tool
// found on the search path. Never fails: every failure means light. A tool
// that does not answer within a few seconds is ended (with its children).
bool is_dark_themed();

}  // namespace trelvo::helpers
