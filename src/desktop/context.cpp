/*
 * Renders a version as dotted text: major 1, minor 4, patch 0 gives "1.4.0".
 */
#include "desktop/context.hpp"

#include <fmt/format.h>

namespace trelvo::desktop {

std::string Version::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace trelvo::desktop
