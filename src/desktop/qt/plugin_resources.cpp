#include "desktop/qt/plugin_support.hpp"

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace {

Result<Json> resources_close(const Args& args, FrameworkCall& c) {
    TRY(rid, rid_arg(args, "rid"));
    if (!c.runtime.close_resource(rid)) return fail("resource " + std::to_string(rid) + " not found");
    return Json(nullptr);
}

}  // namespace

void add_resources_commands(CommandTable& table) {
    table.insert({
        {"plugin:resources|close", now<resources_close>},
    });
}

}  // namespace trelvo::desktop::qt
