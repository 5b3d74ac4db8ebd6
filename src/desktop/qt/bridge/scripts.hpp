#pragma once
// The page bridge's own scripts (bridge_world.js and page_world.js beside
// this file), embedded at build time.

namespace trelvo::desktop::qt {

extern const char kBridgeWorldScript[];
extern const char kPageWorldScript[];

}  // namespace trelvo::desktop::qt
