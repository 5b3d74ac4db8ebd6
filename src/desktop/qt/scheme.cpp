#include "desktop/qt/scheme.hpp"

#include <QApplication>
#include <QBuffer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "log/log.hpp"

namespace trelvo::desktop::qt {
namespace {
// Log target shared by every message in this file.
constexpr const char* kTarget = "trelvo_desktop::scheme";
}

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // No local access: a page of this scheme may not load file: URLs.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void confine_engine() {
    static constexpr const char* kVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
    // Flags already in the variable are kept and these are appended; trimmed() drops the leading
    // space left when the variable was empty.
    QByteArray flags = qgetenv(kVariable);
    // Port 1 of the loopback answers no proxy protocol, so every proxied connection fails.
    flags += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             " --proxy-server=socks5://127.0.0.1:1 --proxy-bypass-list=<-loopback> --disable-pinch";
    qputenv(kVariable, flags.trimmed());
}

bool is_own_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

bool page_may_load(const QUrl& url) {
    const QString scheme = url.scheme();
    // data: and blob: URLs are let through by scheme alone, whatever their host.
    return is_own_origin(url) || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

void OwnOriginOnly::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // Allowed requests pass untouched; anything else is blocked and logged with its full URL.
    if (page_may_load(info.requestUrl())) return;
    info.block(true);
    TLOG_WARN(kTarget, "Refused a request of the page to {}", info.requestUrl().toString().toStdString());
}

QWebEngineProfile* profile_for(const AssetTable* assets) {
    // Parented to qApp, so this needs the application object and lives as long as it does; each
    // call makes a new profile.
    auto* profile = new QWebEngineProfile(qApp);  // no storage name: nothing is written to disk
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The handler and the interceptor are parented to the profile and go with it.
    profile->installUrlSchemeHandler(kAppScheme, new AssetSchemeHandler(assets, profile));
    profile->setUrlRequestInterceptor(new OwnOriginOnly(profile));
    // A download would write a file of the page's choosing to disk.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        TLOG_WARN(kTarget, "Refused a download of {}", download->url().toString().toStdString());
        download->cancel();
    });
    return profile;
}

AssetSchemeHandler::AssetSchemeHandler(const AssetTable* assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // A request to another host or with another method is denied before the table is consulted.
    if (url.host() != QLatin1String(kAppHost) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The fully decoded path is what gets looked up, so a percent-encoded request matches the
    // plain table key; both an empty path and "/" mean "/index.html".
    std::string path = url.path(QUrl::FullyDecoded).toStdString();
    if (path.empty() || path == "/") path = "/index.html";

    // With no table every request ends as not found.
    auto asset = assets_ ? assets_->find(path) : std::nullopt;
    if (!asset) {
        TLOG_DEBUG(kTarget, "Asset not found: {}", path);
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        TLOG_ERROR(kTarget, "{}", bytes.error().debug());
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The buffer is parented to the job, so it is freed with the job once the reply is read.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(*bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray(mime_type(path).data(), static_cast<qsizetype>(mime_type(path).size())), buffer);
}

}  // namespace trelvo::desktop::qt
