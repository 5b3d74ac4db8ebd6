#pragma once
// The page of a window: it shows the application's page and nothing else.
// Main-frame navigation goes only to the page's own address (never as a form
// submission); navigation elsewhere (links, scripts, dropped files), new
// windows, file choosers, permission requests (location, camera,
// notifications, clipboard...), full screen and protocol handlers are
// refused. A document that takes the main frame without asking (about:blank,
// an error page, one made from a javascript: URL) is refused and the page is
// to be loaded again; only the application's page is answered. Console lines
// go to the log.

#include <QUrl>
#include <QWebEnginePage>

#include <atomic>
#include <string>

#include "desktop/page_document.hpp"

namespace trelvo::desktop::qt {

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `home`: the address of the application's page.
    WebPage(QWebEngineProfile* profile, std::string label, QUrl home, QObject* parent);

    // True for URLs of the application's own origin (app://localhost).
    static bool is_own_origin(const QUrl& url);
    // How many navigations and documents were refused so far.
    int refused_navigations() const { return refused_.load(); }
    // The address of the document the main frame shows. Unlike url(), which
    // turns to a new address as soon as its load starts, it stays with the
    // old document until the new one replaces it.
    QUrl committed_url() const;
    // The main frame shows the application's page, which alone is answered.
    bool shows_application_page() const { return document_.answers(); }

public Q_SLOTS:
    // A new document of the main frame presents itself with its address;
    // an empty one: the document shown is going.
    void document_presented(const QUrl& address);

Q_SIGNALS:
    // The main frame is about to get a new document (a load of the page), or
    // one was refused. Refused navigations and moves inside the document
    // keep the document, and do not signal.
    void documentReplacing();
    // A document that is not the application's page was refused; the page is
    // to be loaded again.
    void documentRefused();
    // A new document of the main frame presented itself, whatever it is.
    void documentPresented();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files, const QStringList& types) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    void refuse_requests();
    void watch_documents();
    bool is_home(const QUrl& url) const;
    void judged(PageDocument::Verdict verdict, const QString& what);

    std::string label_;
    QUrl home_;
    std::atomic<int> refused_{0};
    PageDocument document_;  // main thread
};

}  // namespace trelvo::desktop::qt
