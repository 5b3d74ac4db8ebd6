#include "desktop/qt/page_bridge.hpp"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "base/json_text.hpp"
#include "desktop/page_limits.hpp"
#include "desktop/qt/document_presence.hpp"
#include "desktop/qt/scheme.hpp"

namespace trelvo::desktop::qt {
namespace {

// Seals the channel's transport in every document, before any script of the
// page runs. The native side reads a whole message on its main thread before
// it can look at it, and every message the page sends waits there in turn; so
// here a message longer than any call may be is refused, and calls go out
// only while fewer than a bound of them (and of their text) still wait for the
// channel's response, the rest held back in the page, in order. Messages the
// channel never answers are few in a page's life; past a bound of them since
// the last response they are refused. The engine's own transport is kept out
// of the page's reach.
constexpr const char* kSealTransport = R"js(
(function () {
  var real = window.qt && window.qt.webChannelTransport;
  if (!real || Object.isFrozen(window.qt)) return;
  var maxChars = %MAX_MESSAGE%, maxOut = %MAX_OUT%, maxOutChars = 2 * maxChars, maxLoose = %MAX_LOOSE%;
  var out = new Map();  // id -> length of the calls sent that await the channel's response
  var outChars = 0, loose = 0;
  var held = [], first = 0, heldIds = new Set();  // held[first..] wait, in order
  var handler = null;

  function pump() {
    while (first < held.length) {
      var next = held[first];
      var room = out.size === 0 || (out.size < maxOut && outChars + next.text.length <= maxOutChars);
      if (next.id !== null && !room) break;
      held[first++] = undefined;
      if (next.id !== null) {
        heldIds.delete(next.id);
        out.set(next.id, next.text.length);
        outChars += next.text.length;
      }
      real.send(next.text);
    }
    if (first > 1024 && first * 2 > held.length) {
      held = held.slice(first);
      first = 0;
    }
  }
  function send(message) {
    if (typeof message !== 'string') throw new Error('a message of the channel is text');
    if (message.length > maxChars) {
      throw new Error('the call is too large: ' + message.length + ' characters, at most ' + maxChars);
    }
    var parsed = JSON.parse(message);
    // Set-up (3) and method calls (6) are answered by the channel under their id.
    var answered = parsed.type === 3 || parsed.type === 6;
    var id = answered ? parsed.id : null;
    if (answered && (typeof id !== 'number' || out.has(id) || heldIds.has(id))) {
      throw new Error('a call of the channel needs an id of its own');
    }
    if (!answered && ++loose > maxLoose) throw new Error('too many messages of the channel wait for the native side');
    held.push({ id: id, text: message });
    if (answered) heldIds.add(id);
    pump();
  }
  // The engine hands each message to whatever qt.webChannelTransport.onmessage is then.
  function deliver(event) {
    var data = event && event.data;
    // The channel writes keys in order, so its responses end with their type.
    if (typeof data === 'string' && data.endsWith('"type":10}')) {
      try {
        var id = JSON.parse(data).id;
        if (out.has(id)) {
          outChars -= out.get(id);
          out.delete(id);
          loose = 0;
        }
      } catch (e) {}
      pump();
    }
    if (handler) handler(event);
  }
  real.onmessage = deliver;
  var sealed = Object.freeze({
    send: send,
    get onmessage() { return deliver; },
    set onmessage(h) { handler = h; },
  });
  Object.defineProperty(window, 'qt', {
    value: Object.freeze({ webChannelTransport: sealed }), writable: false, configurable: false, enumerable: true,
  });
})();
)js";

// For the application's page only: opens the channel on first use; the
// page's bridge awaits `connect()`.
constexpr const char* kBootstrap = R"js(
(function () {
  // Not for the engine's error pages, which keep the failed address but not its origin.
  if (window.__TRELVO__ || location.protocol !== 'app:' || location.host !== 'localhost') return;
  let opened = null;
  function open(resolve, reject, tries) {
    if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
      new QWebChannel(window.qt.webChannelTransport, function (channel) {
        resolve(channel.objects.trelvo_transport);
      });
    } else if (tries > 200) {
      reject(new Error('the native bridge is not available'));
    } else {
      setTimeout(function () { open(resolve, reject, tries + 1); }, 10);
    }
  }
  Object.defineProperty(window, '__TRELVO__', {
    value: Object.freeze({
      label: %LABEL%,
      connect: function () {
        if (!opened) {
          opened = new Promise(function (resolve, reject) { open(resolve, reject, 0); });
          // A channel that was late once may be there on the next call.
          opened.catch(function () { opened = null; });
        }
        return opened;
      },
    }),
  });
})();
)js";

// Every document of the main frame, the engine's own included, presents
// itself first thing, so the native side can tell the application's page from
// any other document that takes the frame, and says when it goes (an empty
// address): a document made out of a javascript: URL runs its own scripts
// before this one, and must find the page already gone.
constexpr const char* kPresentDocument = R"js(
(function () {
  var t = window.qt && window.qt.webChannelTransport;
  if (!t) return;
  function say(address) {
    try {
      t.send(JSON.stringify({ type: 9, object: 'trelvo_document', property: %PROPERTY%, value: address }));
    } catch (e) {}
  }
  say(location.href);
  window.addEventListener('pagehide', function () { say(''); }, true);
})();
)js";

QString channel_script() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript script(const QString& name, const QString& source) {
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

}  // namespace

Transport* install_page_bridge(WebPage& page, const std::string& label, Transport::Dispatch dispatch) {
    QString bootstrap = QString::fromUtf8(kSealTransport)
                            .replace("%MAX_MESSAGE%", QString::number(kMaxChannelMessageChars))
                            .replace("%MAX_OUT%", QString::number(kMaxCallsOnTheirWay))
                            .replace("%MAX_LOOSE%", QString::number(kMaxUnansweredMessages)) +
                        QString::fromUtf8(kBootstrap).replace("%LABEL%", QString::fromStdString(json_string(label)));
    const int property = DocumentPresence::staticMetaObject.indexOfProperty("address");
    const QString present = QString::fromUtf8(kPresentDocument).replace("%PROPERTY%", QString::number(property));
    page.scripts().insert(script("trelvo-document", present));
    page.scripts().insert(script("qwebchannel", channel_script()));
    page.scripts().insert(script("trelvo-bootstrap", bootstrap));

    auto* channel = new QWebChannel(&page);
    auto* transport = new Transport(std::move(dispatch), &page);
    channel->registerObject(QStringLiteral("trelvo_transport"), transport);
    auto* presence = new DocumentPresence(&page);
    channel->registerObject(QStringLiteral("trelvo_document"), presence);
    QObject::connect(presence, &DocumentPresence::presented, &page, &WebPage::document_presented);
    page.setWebChannel(channel);
    return transport;
}

QUrl page_url(const std::string& url) {
    std::string path = url;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return QUrl(QString("%1://%2/%3").arg(kAppScheme, kAppHost, QString::fromStdString(path)));
}

}  // namespace trelvo::desktop::qt
