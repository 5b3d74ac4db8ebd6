#pragma once

#include <string_view>

namespace trelvo::platform::version {

// True when `first_argument` is one of the version switches.
bool is_version_switch(std::string_view first_argument);

// Prints the version line and ends the process with status 0.
[[noreturn]] void try_version_print();

}  // namespace trelvo::platform::version
