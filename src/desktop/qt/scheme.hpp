#pragma once
// The application's own origin, app://localhost, answered from the embedded
// asset table: decompressed bytes with the MIME type of the path; a path not
// in the table is not found.

#include <QWebEngineProfile>
#include <QWebEngineUrlSchemeHandler>

#include "desktop/asset_table.hpp"

namespace trelvo::desktop::qt {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";

// Registers the scheme with the web engine; must run before QApplication exists.
void register_app_scheme();

// A private, in-memory web profile whose app:// requests the table answers.
QWebEngineProfile* profile_for(const AssetTable* assets);

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AssetSchemeHandler(const AssetTable* assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable* assets_;
};

}  // namespace trelvo::desktop::qt
