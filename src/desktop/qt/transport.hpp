#pragma once
// The one object a page talks to over the web channel: `call` carries every
// command from the page, the long ones after their first parts in `part`;
// `message` carries every answer and every callback (events, tray presses)
// back, as JSON text so key order survives, a long one after its first
// parts in `piece`. The channel writes each of its messages whole on the
// main thread, so a long message goes a piece per turn of the event loop,
// and what follows it waits its turn.

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace trelvo::desktop::qt {

class Transport : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(int64_t id, std::string name, std::string arguments)>;
    Transport(Dispatch dispatch, QObject* parent) : QObject(parent), dispatch_(std::move(dispatch)) {}

    // {"kind":"answer","id":N,"ok":true,"value":<json>} / {"kind":"answer","id":N,"ok":false,"error":"..."}
    void answer(int64_t id, bool ok, const std::string& text);
    // {"kind":"callback","handler":N,"payload":<json>}
    void callback(int64_t handler, const std::string& payload_json);
    // A new document numbers its calls afresh: what is half sent either
    // way belongs to the old one, and goes.
    void forget_document();

public Q_SLOTS:
    // The next part of the arguments of call `id`, whose `call` follows. A
    // call's parts come one after another; text past the longest call any
    // command may take is dropped, not kept.
    void part(double id, const QString& text);
    // A call too large to be looked at is answered here, before its text is
    // even converted; nothing a call throws leaves this slot.
    void call(double id, const QString& name, const QString& arguments);

Q_SIGNALS:
    void message(const QString& json);
    void piece(const QString& text);
    // The page called: its script runs.
    void called();
    // A callback (an event, a tray press) is on its way: something the page did not ask for.
    void unasked();

private:
    void send(std::string message);
    // Sends what waits, up to the first piece of a long message.
    void flush();

    struct Partial {
        int64_t id = 0;
        std::string text;
        std::size_t units = 0;  // UTF-16 units sent, kept or not
    };

    Dispatch dispatch_;
    std::optional<Partial> partial_;
    std::deque<std::string> outbox_;  // messages to the page, in order
    std::size_t sent_ = 0;            // bytes of the first one already sent
    bool flushing_ = false;           // a flush is due on the next turn
};

}  // namespace trelvo::desktop::qt
