#include "desktop/qt/web_page.hpp"

#include "desktop/qt/scheme.hpp"
#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {
constexpr const char* kTarget = "trelvo_desktop::page";
}

WebPage::WebPage(QWebEngineProfile* profile, std::string label, QObject* parent)
    : QWebEnginePage(profile, parent), label_(std::move(label)) {}

bool WebPage::is_own_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

bool WebPage::acceptNavigationRequest(const QUrl& target, NavigationType type, bool is_main_frame) {
    if (is_own_origin(target)) {
        const bool same_document = type != NavigationTypeReload && target.hasFragment() &&
                                   target.adjusted(QUrl::RemoveFragment) == url().adjusted(QUrl::RemoveFragment);
        if (is_main_frame && !same_document) Q_EMIT documentReplacing();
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
