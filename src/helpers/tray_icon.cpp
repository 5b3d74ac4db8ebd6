#include "helpers/tray_icon.hpp"

#include <fmt/format.h>

namespace trelvo::helpers {

std::optional<std::string> get_tray_icon_path(TrayIconType icon_type) {
    // The folder is a fixed text ending in a slash, so the joined path is
    // always valid text; nothing can fail here.
    const char* variant = icon_type == TrayIconType::Dark ? "dark" : "light";
    return fmt::format("{}notification_{}.png", kCustomLogoFolder, variant);
}

}  // namespace trelvo::helpers
