#include "desktop/qt/web_page.hpp"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "desktop/qt/scheme.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {
constexpr const char* kTarget = "trelvo_desktop::page";
}

WebPage::WebPage(QWebEngineProfile* profile, std::string label, QUrl home, QObject* parent)
    : QWebEnginePage(profile, parent), label_(std::move(label)), home_(std::move(home)) {
    refuse_requests();
    watch_documents();
}

QUrl WebPage::committed_url() const { return history()->currentItem().url(); }

bool WebPage::is_home(const QUrl& url) const { return is_own_origin(url) && url.path() == home_.path(); }

void WebPage::watch_documents() {
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // An address the engine has not decided yet is no document to refuse.
        if (url.isEmpty() || is_own_origin(url)) return;
        judged(document_.replaced(),
               QString("navigation of window %1 to %2").arg(QString::fromStdString(label_), url.toString()));
    });
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        const QString what = QString("the engine's error page for %1 in window %2").arg(info.url().toString(),
                                                                                        QString::fromStdString(label_));
        if (info.isErrorPage()) return judged(document_.replaced(), what);
        if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ||
            info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            judged(document_.load_ended(), QString("a load of window %1 that ended without its document (%2)")
                                               .arg(QString::fromStdString(label_), info.errorString()));
        }
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] { document_.renderer_ended(); });
}

void WebPage::document_presented(const QUrl& address) {
    if (address.isEmpty()) return document_.leaving();
    Q_EMIT documentPresented();
    judged(document_.presented(is_home(address)),
           QString("a document of window %1 at %2 that is not the application's page")
               .arg(QString::fromStdString(label_), address.toString()));
}

void WebPage::judged(PageDocument::Verdict verdict, const QString& what) {
    if (verdict != PageDocument::Verdict::Refuse) return;
    ++refused_;
    TLOG_WARN(kTarget, "Refused {}: its page is loaded again", what.toStdString());
    // The document is not ours: nothing of it is answered any more.
    Q_EMIT documentReplacing();
    Q_EMIT documentRefused();
}

void WebPage::refuse_requests() {
    auto* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // Otherwise a link to an unknown scheme is handed to the desktop's opener.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        TLOG_WARN(kTarget, "Refused permission {} to the page of window {}", static_cast<int>(feature), label_);
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool WebPage::is_own_origin(const QUrl& url) { return qt::is_own_origin(url); }

bool WebPage::acceptNavigationRequest(const QUrl& target, NavigationType type, bool is_main_frame) {
    if (is_main_frame) {
        const bool same_document = type != NavigationTypeReload && target.hasFragment() && is_own_origin(target) &&
                                   target.adjusted(QUrl::RemoveFragment) == url().adjusted(QUrl::RemoveFragment);
        if (same_document) return true;
        // The main frame shows the application's page and nothing else: an
        // asset, a missing path or a form's answer would leave the window on
        // a document that is not the page.
        if (is_home(target) && type != NavigationTypeFormSubmitted) {
            document_.load_started();
            Q_EMIT documentReplacing();
            return true;
        }
    } else if (is_own_origin(target)) {
        return true;
    }
    ++refused_;
    TLOG_WARN(kTarget, "Refused navigation of window {} to {}{}", label_, target.toString().toStdString(),
              is_main_frame ? "" : " (sub-frame)");
    return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
    ++refused_;
    TLOG_WARN(kTarget, "Refused a new window from the page of window {}", label_);
    return nullptr;
}

QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    TLOG_WARN(kTarget, "Refused a file chooser of the page of window {}", label_);
    return {};
}

// The page mirrors its console to the log itself; what reaches this point
// unmirrored worth keeping is an uncaught error.
void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
    auto text = message.toStdString();
    auto where = source.toStdString();
    switch (level) {
        case ErrorMessageLevel:
            // console.error lines arrive through the mirror as well; only an
            // uncaught error, or what the engine refused the page (by its
            // security policy: a javascript: URL, a form's submission; a data:
            // URL in the main frame), is news here.
            if (text.starts_with("Uncaught")) TLOG_ERROR(kTarget, "{} ({}:{})", text, where, line);
            else if (text.starts_with("Refused to") || text.starts_with("Not allowed to"))
                TLOG_WARN(kTarget, "Window {}: {}", label_, text);
            else TLOG_TRACE(kTarget, "console error: {} ({}:{})", text, where, line);
            break;
        case WarningMessageLevel:
            TLOG_TRACE(kTarget, "console warning: {} ({}:{})", text, where, line);
            break;
        default:
            TLOG_TRACE(kTarget, "console: {} ({}:{})", text, where, line);
            break;
    }
}

}  // namespace trelvo::desktop::qt
