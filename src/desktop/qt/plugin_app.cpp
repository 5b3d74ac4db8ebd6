#include "desktop/qt/plugin_support.hpp"

#include <QtGlobal>

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace {

Result<Json> app_version(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.version.text()); }
Result<Json> app_name(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.name); }
Result<Json> app_identifier(const Args&, FrameworkCall& c) { return Json(c.runtime.context().config.identifier); }
Result<Json> app_bundle_type(const Args&, FrameworkCall&) { return Json(nullptr); }
Result<Json> app_framework_version(const Args&, FrameworkCall&) { return Json(std::string(qVersion())); }

}  // namespace

void add_app_commands(CommandTable& table) {
    table.insert({
        {"plugin:app|bundle_type", now<app_bundle_type>},
        {"plugin:app|framework_version", now<app_framework_version>},
        {"plugin:app|identifier", now<app_identifier>},
        {"plugin:app|name", now<app_name>},
        {"plugin:app|version", now<app_version>},
    });
}

}  // namespace trelvo::desktop::qt
