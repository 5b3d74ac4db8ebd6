#include "desktop/qt/page_watchdog.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>
#include <QWebEngineScript>

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "desktop/qt/transport.hpp"
#include "desktop/qt/web_page.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {
constexpr const char* kTarget = "trelvo_desktop::page";
}

PageWatchdog::PageWatchdog(WebPage& page, Transport& transport, std::string label, Limits limits)
    : QObject(&page), page_(page), label_(std::move(label)), limits_(limits) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { waiting_ ? overdue() : ask(); });
    connect(&transport, &Transport::unasked, this, [this] { sent(); });
    connect(&transport, &Transport::called, this, [this] { heard(); });
    // An ask whose document goes before it answers is never answered.
    connect(&page, &QWebEnginePage::loadStarted, this, [this] { document_changed(); });
    connect(&page, &QWebEnginePage::loadFinished, this, [this] { document_changed(); });
    connect(&page, &WebPage::documentPresented, this, [this] { document_changed(); });
    connect(&page, &QWebEnginePage::renderProcessPidChanged, this, [this] { document_changed(); });
    // No renderer, nothing to ask until the page is loaded again.
    connect(&page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        waiting_ = false;
        timer_.stop();
    });
}

void PageWatchdog::set_limits(Limits limits) {
    limits_ = limits;
    if (!waiting_) wait(limits_.quiet);
}

// Answers go to calls the page made itself; callbacks (events, tray presses)
// come unasked, and are what a frozen page leaves waiting.
void PageWatchdog::sent() {
    if (waiting_) return;
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered_at_);
    if (since >= limits_.between) return ask();
    // Asked again soon after the last answer, not never.
    const auto due = limits_.between - since;
    if (!timer_.isActive() || std::chrono::milliseconds(timer_.remainingTime()) > due) wait(due);
    asking_soon_ = true;
}

// A call of the page was sent while its script ran: no need to ask for a while.
void PageWatchdog::heard() {
    if (!waiting_ && !asking_soon_ && timer_.isActive()) wait(limits_.quiet);
}

void PageWatchdog::document_changed() {
    if (page_.renderProcessPid() <= 0) return;
    ask();
}

void PageWatchdog::ask() {
    const uint64_t ask = ++asks_;
    waiting_ = true;
    asking_soon_ = false;
    wait(limits_.answer);
    QPointer<PageWatchdog> self(this);
    page_.runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, ask](const QVariant&) {
        if (self) self->answered(ask);
    });
}

void PageWatchdog::answered(uint64_t ask) {
    // An older ask answering late says nothing about the one under way.
    if (!waiting_ || ask != asks_) return;
    waiting_ = false;
    answered_at_ = std::chrono::steady_clock::now();
    wait(limits_.quiet);
}

void PageWatchdog::overdue() {
    waiting_ = false;
    if (QCoreApplication::closingDown()) return;
    const qint64 pid = page_.renderProcessPid();
    if (pid <= 0) return;
    TLOG_ERROR(kTarget, "The page of window {} has not answered for {} ms; ending its renderer process {}", label_,
               limits_.answer.count(), pid);
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        TLOG_ERROR(kTarget, "Ending renderer process {} failed: {}", pid, std::strerror(errno));
        wait(limits_.quiet);
    }
}

void PageWatchdog::wait(std::chrono::milliseconds delay) {
    // The quiet asks keep to whole seconds, so the system can gather them with other wake-ups.
    timer_.setTimerType(waiting_ ? Qt::CoarseTimer : Qt::VeryCoarseTimer);
    timer_.start(delay);
}

}  // namespace trelvo::desktop::qt
