#pragma once
// How a page reaches the native side. The web channel and the bridge's own
// script (bridge/bridge_world.js) live in a script world of their own, out
// of the page scripts' reach: there the bounds of what goes over the channel
// hold whatever the page does. The page's world gets window.__TRELVO__
// (bridge/page_world.js), whose transport hands calls to that world, for
// pages of our own origin only. Both are injected before the page's own
// scripts; the channel carries the one transport object for every call and
// answer. Each document of the main frame first presents itself to the page
// (WebPage::document_presented).

#include <QUrl>

#include <string>

#include "desktop/qt/transport.hpp"
#include "desktop/qt/web_page.hpp"

namespace trelvo::desktop::qt {

// Installs the scripts and the channel on `page`; the transport it returns is
// owned by the page. Main thread.
Transport* install_page_bridge(WebPage& page, const std::string& label, Transport::Dispatch dispatch);

// The address of a page of the application's own origin.
QUrl page_url(const std::string& url);

}  // namespace trelvo::desktop::qt
