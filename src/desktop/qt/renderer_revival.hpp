#pragma once
// Brings a window's page back when it is lost: when the engine's renderer
// process behind it ends, whatever the reason (a crash, a kill, the kernel
// out of memory, the watchdog), the end is logged with the engine's
// termination status and exit code; when a document that is not the page took
// its place, the page refused it. Either way the page is loaded again at the
// pace ReloadPacing sets, once per loss; a page the engine brings back by
// itself meanwhile is not loaded a second time. When the engine can no longer
// start a renderer at all, the program starts itself anew.

#include <QObject>
#include <QWebEnginePage>

#include <chrono>
#include <functional>
#include <string>

#include "desktop/reload_pacing.hpp"

namespace trelvo::desktop::qt {

class WebPage;

class RendererRevival : public QObject {
    Q_OBJECT
public:
    // `load` loads the window's page anew (main thread). Lives as the page's child.
    RendererRevival(WebPage& page, std::string label, std::function<void()> load,
                    ReloadPacing::Limits limits = {});

    // A load of the page waits for its time; how many it made so far.
    bool loading_again() const { return load_pending_; }
    int loads() const { return loads_; }

private:
    void ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);
    void load_after(std::chrono::milliseconds delay);
    bool start_anew_after(int exit_code);

    WebPage& page_;
    std::string label_;
    std::function<void()> load_;
    ReloadPacing pacing_;
    bool load_pending_ = false;
    bool engine_loading_ = false;  // a load began while ours waited
    int launch_failures_ = 0;      // in a row
    int loads_ = 0;
    qint64 named_pid_ = 0;
};

}  // namespace trelvo::desktop::qt
