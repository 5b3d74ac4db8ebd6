#include "desktop/qt/web_page.hpp"

#include <QTimer>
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

WebPage::WebPage(QWebEngineProfile* profile, std::string label, QObject* parent)
    : QWebEnginePage(profile, parent), label_(std::move(label)) {
    refuse_requests();
    // Set before any call from the error page can arrive: the engine reports
    // the failed load in the same turn that it puts the error page in.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.isErrorPage()) error_page_ = true;
    });
    connect(this, &QWebEnginePage::urlChanged, this, &WebPage::url_changed);
}

QUrl WebPage::committed_url() const { return history()->currentItem().url(); }

void WebPage::url_changed(const QUrl& url) {
    if (is_own_origin(url)) {
        home_ = url;
        return;
    }
    // Before the first page, or an address the engine has not yet decided, is no document to refuse.
    if (!home_.isValid() || url.isEmpty()) return;
    ++refused_;
    TLOG_WARN(kTarget, "Refused navigation of window {} to {}: its page is loaded again", label_,
              url.toString().toStdString());
    // The application's document is gone: what belonged to it goes too.
    Q_EMIT documentReplacing();
    QTimer::singleShot(0, this, [this] { setUrl(home_); });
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
    if (is_own_origin(target)) {
        const bool same_document = type != NavigationTypeReload && target.hasFragment() &&
                                   target.adjusted(QUrl::RemoveFragment) == url().adjusted(QUrl::RemoveFragment);
        if (is_main_frame && !same_document) {
            error_page_ = false;
            Q_EMIT documentReplacing();
        }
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
            // uncaught error is news here.
            if (text.starts_with("Uncaught")) TLOG_ERROR(kTarget, "{} ({}:{})", text, where, line);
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
