#pragma once
// Whether focus mode (do not disturb) is on, from the Control Center
// preferences under the user's home folder. The file is read anew on every
// call; every failure comes back as an error, none is logged here.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::helpers {

// Reads the preferences of the current user (home from the platform layer).
Result<bool> is_in_dnd_mode();

// Same, under the given home folder; nullopt stands for "no home folder".
Result<bool> is_in_dnd_mode(const std::optional<std::filesystem::path>& home);

// The focus flag from the bytes of a preferences file: a property list in the
// binary, XML or old text form, told apart by content.
Result<bool> focus_mode_from_plist(std::string_view bytes);

}  // namespace trelvo::helpers
