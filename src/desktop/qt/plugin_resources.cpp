/*
 * Frees a resource the page holds by its id; an out-of-range id fails in rid_arg, and an unknown
 * one fails when the runtime finds nothing.
 */
#include "desktop/qt/command_handlers.hpp"

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Result<Json> resources_close(const Args& args, FrameworkCall& c) {
    TRY(rid, rid_arg(args, "rid"));
    if (!c.runtime.close_resource(rid)) return fail("resource " + std::to_string(rid) + " not found");
    return Json(nullptr);
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
