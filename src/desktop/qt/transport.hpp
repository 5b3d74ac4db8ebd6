#pragma once
// The one object a page talks to over the web channel: `call` carries every
// command from the page; `message` carries every answer and every callback
// (events, tray presses) back, as JSON text so key order survives.

#include <QObject>
#include <QString>

#include <functional>

namespace trelvo::desktop::qt {

class Transport : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(int64_t id, QString name, QString arguments)>;
    Transport(Dispatch dispatch, QObject* parent) : QObject(parent), dispatch_(std::move(dispatch)) {}

    // {"kind":"answer","id":N,"ok":true,"value":<json>} / {"kind":"answer","id":N,"ok":false,"error":"..."}
    void answer(int64_t id, bool ok, const std::string& text);
    // {"kind":"callback","handler":N,"payload":<json>}
    void callback(int64_t handler, const std::string& payload_json);

public Q_SLOTS:
    // A call too large to be looked at is answered here, before its text is
    // even converted; nothing a call throws leaves this slot.
    void call(double id, const QString& name, const QString& arguments);

Q_SIGNALS:
    void message(const QString& json);
    // The page called: its script runs.
    void called();

private:
    Dispatch dispatch_;
};

}  // namespace trelvo::desktop::qt
