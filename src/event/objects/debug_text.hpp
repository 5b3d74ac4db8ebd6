#pragma once

#include <string>
#include <string_view>

namespace trelvo::event::objects {

// A text as log lines show it in debug forms: in double quotes, with quotes,
// backslashes and control characters escaped and invalid UTF-8 as U+FFFD.
std::string debug_quoted(std::string_view text);

}  // namespace trelvo::event::objects
