#pragma once
// The application's own origin, app://localhost, answered from the embedded
// asset table: decompressed bytes with the MIME type of the path; a path not
// in the table is not found. The page's profile loads nothing else but data
// and blobs the page made itself: no local files, no network, no downloads.

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include "desktop/asset_table.hpp"

namespace trelvo::desktop::qt {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";

// Registers the scheme with the web engine; must run before QApplication exists.
void register_app_scheme();

// Engine switches: the ways to the network that bypass request interception
// (WebRTC's own sockets) closed, with no UDP but through a proxy that leads
// nowhere; no touch pinch zoom. Must run before QApplication exists.
void confine_engine();

// True for URLs of the application's own origin (app://localhost).
bool is_own_origin(const QUrl& url);
// The own origin, data: and blob: URLs.
bool page_may_load(const QUrl& url);

// A private, in-memory web profile whose app:// requests the table answers
// and whose every other request is refused.
QWebEngineProfile* profile_for(const AssetTable* assets);

// Blocks every request (page, sub-frame, worker; any resource type) to an
// address the page may not load.
class OwnOriginOnly : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AssetSchemeHandler(const AssetTable* assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable* assets_;
};

}  // namespace trelvo::desktop::qt
