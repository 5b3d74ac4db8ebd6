#include "desktop/qt/command_handlers.hpp"

#include <QDesktopServices>
#include <QUrl>

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace commands {

// Opening is limited to web and mail addresses and phone numbers: nothing
// that runs a program or opens a local file.
Result<Json> shell_open(const Args& args, FrameworkCall&) {
    TRY(target, args.text("path"));
    TRY(with, args.optional_text("with"));
    if (with) return fail("opening with a named program is not allowed");
    const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == "http" || scheme == "https") && !url.host().isEmpty();
    const bool contact = (scheme == "mailto" || scheme == "tel") && !url.path().isEmpty();
    if (!url.isValid() || !(web || contact)) return fail("not allowed to open: " + target);
    if (!QDesktopServices::openUrl(url)) return fail("could not open " + target);
    return Json(nullptr);
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
