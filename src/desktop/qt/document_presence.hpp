#pragma once
// Where each new document of a page's main frame presents itself, before any
// script of its own runs: a script the bridge injects writes the document's
// address into `address`. A property write is never answered, so the
// presentation leaves no answer behind for the page's channel to trip on.

#include <QObject>
#include <QString>
#include <QUrl>

namespace trelvo::desktop::qt {

class DocumentPresence : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString address READ address WRITE present NOTIFY addressChanged)
public:
    using QObject::QObject;

    QString address() const { return {}; }
    void present(const QString& address) { Q_EMIT presented(QUrl(address)); }

Q_SIGNALS:
    // Never emitted: the page has nothing to learn back.
    void addressChanged();
    void presented(const QUrl& address);
};

}  // namespace trelvo::desktop::qt
