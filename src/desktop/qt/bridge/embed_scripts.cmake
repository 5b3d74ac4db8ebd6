# Writes OUTPUT: a C++ file that holds the bridge's two scripts, BRIDGE_WORLD
# and PAGE_WORLD, as texts (cmake -DOUTPUT=... -DBRIDGE_WORLD=... -DPAGE_WORLD=... -P).
file(READ ${BRIDGE_WORLD} bridge_world)
file(READ ${PAGE_WORLD} page_world)
file(WRITE ${OUTPUT} "// Made at build time from src/desktop/qt/bridge/*.js.
#include \"desktop/qt/bridge/scripts.hpp\"

namespace trelvo::desktop::qt {
extern const char kBridgeWorldScript[] = R\"trelvo_js(${bridge_world})trelvo_js\";
extern const char kPageWorldScript[] = R\"trelvo_js(${page_world})trelvo_js\";
}  // namespace trelvo::desktop::qt
")
