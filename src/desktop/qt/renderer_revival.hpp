#pragma once
// Brings a window's page back when it is lost: when the engine's renderer
// process behind it ends, whatever the reason (a crash, a kill, the kernel
// out of memory), the end is logged with the engine's termination status and
// exit code; when a document that is not the page took its place, the page
// refused it. Either way the page is loaded again at the pace ReloadPacing
// sets.

#include <QObject>
#include <QWebEnginePage>

#include <chrono>
#include <functional>
#include <string>

#include "desktop/reload_pacing.hpp"

namespace trelvo::desktop::qt {

class WebPage;

class RendererRevival : public QObject {
public:
    // `load` loads the window's page anew (main thread). Lives as the page's child.
    RendererRevival(WebPage& page, std::string label, std::function<void()> load,
                    ReloadPacing::Limits limits = {});

private:
    void ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);
    void load_after(std::chrono::milliseconds delay);

    std::string label_;
    std::function<void()> load_;
    ReloadPacing pacing_;
    bool load_pending_ = false;
    qint64 named_pid_ = 0;
};

}  // namespace trelvo::desktop::qt
