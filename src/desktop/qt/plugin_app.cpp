/*
 * Answers the page's app queries from the runtime's package and config context, or with fixed
 * values.
 */
#include "desktop/qt/command_handlers.hpp"

#include <QtGlobal>

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace commands {

Result<Json> app_version(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.version.text()); }
Result<Json> app_name(const Args&, FrameworkCall& c) { return Json(c.runtime.context().package.name); }
Result<Json> app_identifier(const Args&, FrameworkCall& c) { return Json(c.runtime.context().config.identifier); }
Result<Json> app_bundle_type(const Args&, FrameworkCall&) { return Json(nullptr); }
// qVersion() gives the version of the Qt library the program is running against.
Result<Json> app_framework_version(const Args&, FrameworkCall&) { return Json(std::string(qVersion())); }

}  // namespace commands

}  // namespace trelvo::desktop::qt
