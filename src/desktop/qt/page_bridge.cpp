#include "desktop/qt/page_bridge.hpp"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <nlohmann/json.hpp>

#include "desktop/page_limits.hpp"
#include "desktop/qt/bridge/scripts.hpp"
#include "desktop/qt/document_presence.hpp"
#include "desktop/qt/scheme.hpp"

namespace trelvo::desktop::qt {
namespace {

// The world of the channel and the bridge's own script.
constexpr auto kBridgeWorld = QWebEngineScript::ApplicationWorld;

// Calls the page's world hands over before the bridge's world has taken the
// ones before: enough to keep the channel busy, few enough that a flood of
// calls waits as the page's own text rather than as copies of it.
constexpr std::size_t kCallsHandedOver = 64;
constexpr std::size_t kCharsHandedOver = 16 * kMiB;

// The web channel's own client, from the toolkit's resources.
QString channel_script() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The scripts' figures, the same for both worlds.
QString bridge_config(const std::string& label) {
    const nlohmann::json config{
        {"tag", "__trelvo_bridge"},
        {"label", label},
        {"maxCall", kMaxChannelMessageChars},
        {"piece", kChannelPieceChars},
        {"maxOut", kMaxCallsOnTheirWay},
        {"maxOutChars", kMaxCharsOnTheirWay},
        {"maxHeld", kMaxCallsHeldInPage},
        {"maxHeldChars", kMaxCharsHeldInPage},
        {"maxHanded", kCallsHandedOver},
        {"maxHandedChars", kCharsHandedOver},
        {"presence",
         {{"object", "trelvo_document"},
          {"property", DocumentPresence::staticMetaObject.indexOfProperty("address")}}},
    };
    return QString::fromStdString(config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QWebEngineScript script(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(world);
    s.setRunsOnSubFrames(false);
    return s;
}

}  // namespace

Transport* install_page_bridge(WebPage& page, const std::string& label, Transport::Dispatch dispatch) {
    const QString config = bridge_config(label);
    auto with_config = [&](const char* source) { return QString::fromUtf8(source).replace("TRELVO_CONFIG", config); };
    page.scripts().insert(script("qwebchannel", channel_script(), kBridgeWorld));
    page.scripts().insert(script("trelvo-bridge", with_config(kBridgeWorldScript), kBridgeWorld));
    page.scripts().insert(script("trelvo-door", with_config(kPageWorldScript), QWebEngineScript::MainWorld));

    auto* channel = new QWebChannel(&page);
    auto* transport = new Transport(std::move(dispatch), &page);
    channel->registerObject(QStringLiteral("trelvo_transport"), transport);
    auto* presence = new DocumentPresence(&page);
    channel->registerObject(QStringLiteral("trelvo_document"), presence);
    QObject::connect(presence, &DocumentPresence::presented, &page, &WebPage::document_presented);
    page.setWebChannel(channel, kBridgeWorld);
    QObject::connect(&page, &WebPage::documentReplacing, transport, &Transport::forget_document);
    return transport;
}

QUrl page_url(const std::string& url) {
    std::string path = url;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    return QUrl(QString("%1://%2/%3").arg(kAppScheme, kAppHost, QString::fromStdString(path)));
}

}  // namespace trelvo::desktop::qt
