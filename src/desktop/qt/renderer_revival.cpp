#include "desktop/qt/renderer_revival.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "desktop/qt/web_page.hpp"
#include "log/log.hpp"
#include "platform/start_anew.hpp"

namespace trelvo::desktop::qt {
namespace {

constexpr const char* kTarget = "trelvo_desktop::page";
// Two loads in a row that got no renderer: one could be a passing shortage
// (of memory, of processes); a second says the engine has lost what starts
// its renderers (on Linux, its zygote), which no new page or profile brings
// back within this process.
constexpr int kLaunchFailuresBeforeStartingAnew = 2;

bool is_known(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus:
        case QWebEnginePage::AbnormalTerminationStatus:
        case QWebEnginePage::CrashedTerminationStatus:
        case QWebEnginePage::KilledTerminationStatus:
            return true;
    }
    return false;
}

const char* status_name(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus: return "normal termination";
        case QWebEnginePage::AbnormalTerminationStatus: return "abnormal termination";
        case QWebEnginePage::CrashedTerminationStatus: return "crashed";
        case QWebEnginePage::KilledTerminationStatus: return "killed";
    }
    // The engine reports a renderer it could not start with a status of its own.
    return "unknown status";
}

}  // namespace

RendererRevival::RendererRevival(WebPage& page, std::string label, std::function<void()> load,
                                 ReloadPacing::Limits limits)
    : QObject(&page), page_(page), label_(std::move(label)), load_(std::move(load)), pacing_(limits) {
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) { ended(status, exit_code); });
    // A refused document: the page records it; a load already on its way brings the page back too.
    connect(&page, &WebPage::documentRefused, this, [this] {
        if (QCoreApplication::closingDown() || load_pending_) return;
        load_after(pacing_.renderer_ended().delay);
    });
    // The engine may bring the page back by itself (a navigation under way
    // when the renderer ended goes on in a new one).
    connect(&page, &QWebEnginePage::loadStarted, this, [this] {
        if (load_pending_) engine_loading_ = true;
    });
    // Named once per renderer, for whoever looks into the engine's processes.
    connect(&page, &QWebEnginePage::loadFinished, this, [this, &page](bool) {
        const qint64 pid = page.renderProcessPid();
        if (pid <= 0 || pid == named_pid_) return;
        named_pid_ = pid;
        launch_failures_ = 0;
        TLOG_DEBUG(kTarget, "The page of window {} runs in renderer process {}", label_, pid);
    });
}

void RendererRevival::ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
    // The engine ends its renderers as the program quits; nothing to bring back then.
    if (QCoreApplication::closingDown()) return;
    launch_failures_ = is_known(status) ? 0 : launch_failures_ + 1;
    if (launch_failures_ >= kLaunchFailuresBeforeStartingAnew && start_anew_after(exit_code)) return;
    const auto decision = pacing_.renderer_ended();
    if (decision.write && decision.in_a_row == 1) {
        TLOG_ERROR(kTarget, "The renderer process of window {} ended ({}, exit code {}); loading the page again in {} ms",
                   label_, status_name(status), exit_code, decision.delay.count());
    } else if (decision.write) {
        TLOG_ERROR(kTarget,
                   "The renderer process of window {} ended ({}, exit code {}), {} times in a row; loading the page "
                   "again in {} ms",
                   label_, status_name(status), exit_code, decision.in_a_row, decision.delay.count());
    }
    load_after(decision.delay);
}

// One load at a time: the engine starts a renderer only for a load.
void RendererRevival::load_after(std::chrono::milliseconds delay) {
    if (load_pending_) return;
    load_pending_ = true;
    engine_loading_ = false;
    QTimer::singleShot(delay, this, [this] {
        load_pending_ = false;
        pacing_.reloaded();
        // Back already, or on its way: a load now would only replace it.
        if (engine_loading_ || page_.shows_application_page()) return;
        ++loads_;
        load_();
    });
}

// Returns only when the program could not start anew; it then goes on
// loading the page at its pace, and tries again at a later failure.
bool RendererRevival::start_anew_after(int exit_code) {
    if (!platform::may_start_anew()) return false;
    TLOG_ERROR(kTarget,
               "The web engine could not start a renderer process for window {} ({} times in a row, exit code {}); "
               "starting the program anew",
               label_, launch_failures_, exit_code);
    auto started = platform::start_anew(QCoreApplication::applicationFilePath().toStdString());
    TLOG_ERROR(kTarget, "Starting the program anew failed: {}", started.error().display());
    return false;
}

}  // namespace trelvo::desktop::qt
