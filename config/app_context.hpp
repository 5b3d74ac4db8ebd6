#pragma once
// The application's built-in context: identity, the window `main`, package
// information, the embedded page and the page's grants. Every value is fixed
// at build time; nothing is read from a file or the environment.

#include <vector>

#include "desktop/context.hpp"
#include "desktop/grants.hpp"

namespace trelvo::config {

// Made once at start-up and moved into the application builder.
desktop::AppContext build_app_context();

// The window definitions, in order.
std::vector<desktop::WindowConfig> window_definitions();

// The permission catalogue of the framework and its plug-ins, and the
// application's one capability, `main-capability`.
std::vector<desktop::Manifest> permission_catalogue();
std::vector<desktop::Capability> capabilities();

}  // namespace trelvo::config
