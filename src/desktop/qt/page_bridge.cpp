#include "desktop/qt/page_bridge.hpp"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "base/json_text.hpp"
#include "desktop/page_limits.hpp"
#include "desktop/qt/scheme.hpp"

namespace trelvo::desktop::qt {
namespace {

// Seals the channel's transport in every document: the native side reads a
// whole message before it can look at its size, so one longer than any call
// may be is refused here, and the engine's own transport is kept out of the
// page's reach. Then, for the application's page only, opens the channel on
// first use; the page's bridge awaits `connect()`.
constexpr const char* kBootstrap = R"js(
(function () {
  var real = window.qt && window.qt.webChannelTransport;
  if (real && !Object.isFrozen(window.qt)) {
    var limit = %MAX_MESSAGE%;
    var sealed = Object.freeze({
      send: function (message) {
        if (typeof message === 'string' && message.length > limit) {
          throw new Error('the call is too large: ' + message.length + ' characters, at most ' + limit);
        }
        real.send(message);
      },
      get onmessage() { return real.onmessage; },
      set onmessage(handler) { real.onmessage = handler; },
    });
    Object.defineProperty(window, 'qt', {
      value: Object.freeze({ webChannelTransport: sealed }), writable: false, configurable: false, enumerable: true,
    });
  }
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
    QString bootstrap = QString::fromUtf8(kBootstrap)
                            .replace("%LABEL%", QString::fromStdString(json_string(label)))
                            .replace("%MAX_MESSAGE%", QString::number(kMaxChannelMessageChars));
    page.scripts().insert(script("qwebchannel", channel_script()));
    page.scripts().insert(script("trelvo-bootstrap", bootstrap));

    auto* channel = new QWebChannel(&page);
    auto* transport = new Transport(std::move(dispatch), &page);
    channel->registerObject(QStringLiteral("trelvo_transport"), transport);
    page.setWebChannel(channel);
    return transport;
}

QUrl page_url(const std::string& url) {
    std::string path = url;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return QUrl(QString("%1://%2/%3").arg(kAppScheme, kAppHost, QString::fromStdString(path)));
}

}  // namespace trelvo::desktop::qt
