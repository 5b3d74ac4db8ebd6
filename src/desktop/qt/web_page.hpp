#pragma once
// The page of a window: it stays in the application's own origin. Navigation
// elsewhere (links, scripts, dropped files), new windows, file choosers,
// permission requests (location, camera, notifications, clipboard...),
// full screen and protocol handlers are refused; a document that came in
// without asking (the engine commits about:blank in the renderer, past every
// navigation check) is replaced by the application's page again. Console
// lines go to the log.

#include <QUrl>
#include <QWebEnginePage>

#include <atomic>
#include <string>

namespace trelvo::desktop::qt {

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile* profile, std::string label, QObject* parent);

    // True for URLs of the application's own origin (app://localhost).
    static bool is_own_origin(const QUrl& url);
    // How many navigations were refused so far.
    int refused_navigations() const { return refused_.load(); }
    // The address of the document the main frame shows. Unlike url(), which
    // turns to a new address as soon as its load starts, it stays with the
    // old document until the new one replaces it.
    QUrl committed_url() const;
    // The engine shows its error page for a load that failed. Its address is
    // the failed one, often of the own origin, but it is not our document.
    bool showing_error_page() const { return error_page_; }

Q_SIGNALS:
    // The main frame is about to get a new document (a load or reload of an
    // accepted address), or one that came in unasked has replaced it. Refused
    // navigations and moves inside the document keep the document, and do
    // not signal.
    void documentReplacing();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files, const QStringList& types) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    void refuse_requests();
    void url_changed(const QUrl& url);

    std::string label_;
    std::atomic<int> refused_{0};
    bool error_page_ = false;  // main thread
    QUrl home_;                // the last address of the own origin shown (main thread)
};

}  // namespace trelvo::desktop::qt
