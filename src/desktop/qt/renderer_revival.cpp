#include "desktop/qt/renderer_revival.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "desktop/qt/web_page.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {

constexpr const char* kTarget = "trelvo_desktop::page";

const char* status_name(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus: return "normal termination";
        case QWebEnginePage::AbnormalTerminationStatus: return "abnormal termination";
        case QWebEnginePage::CrashedTerminationStatus: return "crashed";
        case QWebEnginePage::KilledTerminationStatus: return "killed";
    }
    return "unknown status";
}

}  // namespace

RendererRevival::RendererRevival(WebPage& page, std::string label, std::function<void()> load,
                                 ReloadPacing::Limits limits)
    : QObject(&page), label_(std::move(label)), load_(std::move(load)), pacing_(limits) {
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) { ended(status, exit_code); });
    // A refused document: the page records it; a load already on its way brings the page back too.
    connect(&page, &WebPage::documentRefused, this, [this] {
        if (QCoreApplication::closingDown() || load_pending_) return;
        load_after(pacing_.renderer_ended().delay);
    });
    // Named once per renderer, for whoever looks into the engine's processes.
    connect(&page, &QWebEnginePage::loadFinished, this, [this, &page](bool) {
        const qint64 pid = page.renderProcessPid();
        if (pid <= 0 || pid == named_pid_) return;
        named_pid_ = pid;
        TLOG_DEBUG(kTarget, "The page of window {} runs in renderer process {}", label_, pid);
    });
}

void RendererRevival::ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
    // The engine ends its renderers as the program quits; nothing to bring back then.
    if (QCoreApplication::closingDown()) return;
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
    QTimer::singleShot(delay, this, [this] {
        load_pending_ = false;
        pacing_.reloaded();
        load_();
    });
}

}  // namespace trelvo::desktop::qt
