#pragma once
// Look-ups of the operating system that the program's rules depend on, kept
// narrow so tests can replace them.

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace trelvo::platform {

// Value of an environment variable; nullopt when unset.
std::optional<std::string> env(const char* name);

// The login name of the effective user, from the user database.
Result<std::string> login_name();

// The full name of the effective user (the user database's comment field up
// to its first comma).
Result<std::string> full_name();

// $HOME when set and not empty, else the effective user's home directory from
// the user database; nullopt when neither gives one.
std::optional<std::filesystem::path> home_dir();

}  // namespace trelvo::platform
