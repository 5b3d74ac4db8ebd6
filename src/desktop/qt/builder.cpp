// Builder::build for the Qt implementation: the toolkit application, the
// configured windows, then the setup hook.

#include <QApplication>
#include <QGuiApplication>

#include <unistd.h>

#include <cstdlib>

#include "desktop/app.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/main_thread.hpp"
#include "desktop/qt/scheme.hpp"

namespace trelvo::desktop {
namespace {

// The web engine refuses to start as root with its sandbox on.
void prepare_environment() {
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

// One toolkit application per process, never destroyed: detached threads may
// outlive everything else.
Result<void> ensure_application(const AppContext& context) {
    if (QCoreApplication::instance() != nullptr) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return fail("another kind of toolkit application already exists");
        }
        return {};
    }
    prepare_environment();
    qt::register_app_scheme();
    qt::confine_engine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "trelvo";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QString::fromStdString(context.package.name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(context.package.version.text()));
    QGuiApplication::setDesktopFileName(QString::fromStdString(context.config.identifier));
    return {};
}

}  // namespace

Result<App> Builder::build(AppContext context) {
    if (auto r = ensure_application(context); !r) return fail("cannot start the toolkit", r.error());
    if (!qt::on_main_thread()) return fail("the application must be built on the main thread");

    auto runtime = std::make_shared<qt::QtRuntime>(std::move(context), plugins_, handler_);
    if (auto r = runtime->create_windows(); !r) return fail("cannot create the windows", r.error());

    App app(runtime);
    if (setup_) {
        if (auto r = setup_(app); !r) return fail("the setup hook failed", r.error());
    }
    return app;
}

}  // namespace trelvo::desktop
