#pragma once

#include <optional>
#include <string>

namespace trelvo::helpers {

enum class TrayIconType { Light = 0, Dark = 1 };

inline constexpr const char* kCustomLogoFolder = "/Library/Application Support/Brevint/icons/";

// The path of the installation's custom tray logo for that variant; the file
// may or may not exist.
std::optional<std::string> get_tray_icon_path(TrayIconType icon_type);

}  // namespace trelvo::helpers
