#pragma once

namespace trelvo::helpers::theme_detection {

// Whether the system uses the dark appearance, asked of the `defaults` tool
// found on the search path. Never fails: every failure means light.
bool is_dark_themed();

}  // namespace trelvo::helpers::theme_detection
